// SPDX-License-Identifier: GPL-3.0-or-later
// A mode's read run once, twice over with the two dumps compared, or as a
// verify of the chip against a file. Reads through clips and flat cables
// fail quietly: a dump that reads differently each time is the commonest
// sign of bad wiring, so a technician confirms a backup by reading it twice.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "app/read_checks.h"
#include "base/display_text.h"
#include "base/dump_check.h"
#include "base/files.h"
#include "cli/runtime.h"

namespace zjig::cli {

namespace fs = std::filesystem;

namespace {

struct ReadPress {
    const std::function<void()>& press;
    const std::function<int()>& prepare;
};

int readOnce(Runtime& rt, ModeSession& session, const std::string& answer, const ReadPress& read) {
    if (read.prepare)
        if (const int code = read.prepare(); code != kExitOk) return code;
    rt.port->setFileAnswer(answer);
    return runOperation(rt, session, read.press);
}

int readTwice(Runtime& rt, ModeSession& session, const std::string& file,
              const ReadPress& pressRead) {
    const std::string operation = std::string(session.descriptor().command) + " read";
    TwoReads reads;
    if (const std::string problem = reads.begin(file); !problem.empty()) {
        rt.port->printError(operation + ": " + problem);
        return kExitFailed;
    }
    if (const int code = readOnce(rt, session, file, pressRead); code != kExitOk) {
        // A stop that came as the first read ended leaves a whole dump that
        // no second read has confirmed: it is kept as a part file, never as
        // FILE.
        const auto first = session.lastOutcome();
        if (first && first->succeeded())
            std::fprintf(rt.err, "warning: the first read is kept in %s\n",
                         displayText(reads.secondFailed()).c_str());
        else
            reads.firstFailed();
        return code;
    }
    if (const int code = readOnce(rt, session, reads.secondFile(), pressRead); code != kExitOk) {
        std::fprintf(rt.err, "warning: the first read is kept in %s\n",
                     displayText(reads.secondFailed()).c_str());
        return code;
    }
    const ReadComparison result = reads.compare(comparisonBlock(session.descriptor()));
    if (!result.equal) {
        rt.port->printError(operation + ": " + result.text);
        return kExitFailed;
    }
    std::fprintf(rt.err, "info: %s\n", displayText(result.text).c_str());
    return kExitOk;
}

// The chip is read into a scratch folder and compared with FILE; nothing of
// the user's is written.
int verifyAgainst(Runtime& rt, ModeSession& session, const std::string& file,
                  const ReadPress& pressRead) {
    const std::string operation = std::string(session.descriptor().command) + " verify";
    LoadedFile image;
    if (const std::string why = readRegularFile(file, kMaxCheckedBytes, image); !why.empty()) {
        rt.port->printError(operation + ": " + fileProblem(file, why));
        return kExitFailed;
    }
    std::error_code ec;
    const fs::path scratch =
        fs::temp_directory_path(ec) / ("zjig-verify-" + std::to_string(std::random_device{}()));
    if (ec || !fs::create_directories(scratch, ec)) {
        rt.port->printError(operation + ": no scratch folder for the read: " +
                            fileProblem(scratch.string(), ec.message()));
        return kExitFailed;
    }
    const std::string dump = (scratch / "chip.bin").string();
    const int code = readOnce(rt, session, dump, pressRead);
    const ReadComparison result =
        code == kExitOk ? compareWithImage(dump, file, comparisonBlock(session.descriptor()))
                        : ReadComparison{};
    fs::remove_all(scratch, ec);
    if (code != kExitOk) return code;
    if (!result.equal) {
        rt.port->printError(operation + ": " + result.text);
        return kExitFailed;
    }
    std::fprintf(rt.err, "info: %s\n", displayText(result.text).c_str());
    return kExitOk;
}

}  // namespace

int runRead(Runtime& rt, ModeSession& session, const std::string& file, ReadKind kind,
            const std::function<void()>& press, const std::function<int()>& prepare) {
    const ReadPress pressRead{press, prepare};
    switch (kind) {
        case ReadKind::Twice:
            return readTwice(rt, session, file, pressRead);
        case ReadKind::Verify:
            return verifyAgainst(rt, session, file, pressRead);
        case ReadKind::Once:
            break;
    }
    return readOnce(rt, session, file, pressRead);
}

void addVerifyFile(CLI::App& verify, std::string& file, ReadKind& kind) {
    kind = ReadKind::Verify;
    verify.add_option("FILE", file, "The image the flash is compared with")
        ->required()
        ->check(fileName())
        ->check(CLI::ExistingFile);
}

void addReadKindOptions(CLI::App& read, ReadKind& kind) {
    read.add_flag_callback(
        "--twice", [&kind] { kind = ReadKind::Twice; },
        "Read the chip twice and compare: FILE only when the two reads are equal, else both "
        "kept as FILE.part and FILE.second.part with the blocks that differ");
}

}  // namespace zjig::cli
