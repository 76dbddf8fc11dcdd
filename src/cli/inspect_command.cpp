// SPDX-License-Identifier: GPL-3.0-or-later
// zjig inspect FILE [--mode MODE]: the check every read and every write
// makes of its data, for a file on disk: its size and SHA-256 as an "info:"
// line, and a "warning:" line for each sign of a dump that went wrong (blank,
// all 00h, one short pattern, two equal halves, not the chip's size). No
// JIG is opened.
#include <CLI/CLI.hpp>

#include "base/display_text.h"
#include "base/dump_check.h"
#include "base/modes.h"
#include "cli/runtime.h"

namespace zjig::cli {

namespace {

struct InspectRequest {
    std::string file;
    std::string mode;
};

// The modes with a memory to compare sizes with, by their zjig command.
std::vector<std::string> modesWithChip() {
    std::vector<std::string> names;
    for (const ModeDescriptor& mode : kModes)
        if (mode.chipBytes != 0) names.push_back(mode.command);
    return names;
}

int runInspect(Runtime& rt, const InspectRequest& request) {
    uint64_t chipBytes = 0;
    if (!request.mode.empty()) {
        for (const ModeDescriptor& mode : kModes)
            if (mode.chipBytes != 0 && request.mode == mode.command) chipBytes = mode.chipBytes;
    }
    DumpCheck check;
    if (const std::string problem = checkDumpFile(request.file, chipBytes, DumpSource::File, check);
        !problem.empty()) {
        rt.port->printError("inspect: " + problem);
        return kExitFailed;
    }
    std::fprintf(rt.err, "info: %s: %s\n", displayText(request.file).c_str(),
                 check.summary().c_str());
    for (const std::string& warning : check.warnings)
        std::fprintf(rt.err, "warning: %s\n", displayText(warning).c_str());
    return kExitOk;
}

}  // namespace

void addInspectCommand(CLI::App& app, Runtime& rt) {
    auto request = std::make_shared<InspectRequest>();
    auto* inspect = app.add_subcommand(
        "inspect",
        "Check a dump or an image on disk as every read and write does: its size and "
        "SHA-256, and the signs of a bad read (blank, all 00h, one pattern, equal halves, "
        "not the chip's size); no JIG is opened");
    inspect->add_option("FILE", request->file, "The file to check")->required()->check(fileName());
    inspect->add_option("--mode", request->mode, "The mode whose chip size FILE should have")
        ->check(CLI::IsMember(modesWithChip()));
    inspect->callback(
        [&rt, request] { rt.action = [&rt, request] { return runInspect(rt, *request); }; });
}

}  // namespace zjig::cli
