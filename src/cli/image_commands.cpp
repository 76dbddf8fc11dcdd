// SPDX-License-Identifier: GPL-3.0-or-later
// Commands that make a new image file from one on disk, without a JIG:
//   zjig extract FILE --mode M OUT   the EC image of a vendor update file,
//                                    cut out and padded with FFh to M's chip
//   zjig edid fix FILE OUT           a copy of an EDID with right checksums
// Neither ever writes FILE itself: OUT is made as FILE.part and renamed, as
// a read's dump is, and OUT may not be FILE. What was done goes to standard
// error as "info:" lines, exactly (offsets, sizes, padding, each checksum).
#include <CLI/CLI.hpp>
#include <filesystem>

#include "base/display_text.h"
#include "base/dump_check.h"
#include "base/files.h"
#include "base/hex_text.h"
#include "base/image_recognition.h"
#include "base/modes.h"
#include "cli/runtime.h"

namespace zjig::cli {

namespace {

// An EDID has at most 256 blocks of 128 bytes; anything larger is no EDID.
constexpr size_t kMostEdidBytes = 256 * 128;

std::string address(uint64_t value) { return "0x" + upperHex(static_cast<uint32_t>(value), 5); }

void info(Runtime& rt, const std::string& text) {
    std::fprintf(rt.err, "info: %s\n", displayText(text).c_str());
}

// FILE and OUT are one file (the same name, or two names of it).
bool sameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    if (std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(b), ec))
        return true;
    const auto ca = std::filesystem::weakly_canonical(std::filesystem::path(a), ec);
    if (ec) return false;
    const auto cb = std::filesystem::weakly_canonical(std::filesystem::path(b), ec);
    return !ec && ca == cb;
}

// OUT written whole through OUT.part; an empty text, or the problem.
std::string writeCopy(const std::string& path, const std::vector<uint8_t>& bytes) {
    DumpFile out;
    if (std::string problem = out.open(path); !problem.empty()) return problem;
    if (!out.write(bytes.data(), bytes.size())) {
        const std::string why = fileProblem(out.partPath(), out.lastError());
        out.discard();
        return why;
    }
    return out.commit();
}

// FILE read whole for a command that makes OUT from it; false, with its
// one error line said, when OUT is FILE, FILE cannot be read or is larger
// than `limit` (`larger` says why that is no such file).
bool loadSource(Runtime& rt, const std::string& command, const std::string& file,
                const std::string& out, size_t limit, const std::string& larger,
                LoadedFile& loaded) {
    if (sameFile(file, out)) {
        rt.port->printError(command + ": OUT is FILE (" + out +
                            "): the result goes to a new file, FILE stays as it is");
        return false;
    }
    if (const std::string why = readRegularFile(file, limit, loaded); !why.empty()) {
        rt.port->printError(command + ": " + fileProblem(file, why));
        return false;
    }
    if (loaded.size > loaded.bytes.size()) {
        rt.port->printError(command + ": " + file + ": " + std::to_string(loaded.size) +
                            " bytes, more than " + larger + ": nothing written");
        return false;
    }
    return true;
}

struct ExtractRequest {
    std::string file;
    std::string mode;
    std::string out;
};

int runExtract(Runtime& rt, const ExtractRequest& request) {
    const ModeDescriptor* mode = nullptr;
    for (const ModeDescriptor& m : kModes)
        if (m.chipBytes != 0 && request.mode == m.command) mode = &m;
    if (!mode) return usageError(rt, "extract: --mode " + request.mode + " has no chip");
    LoadedFile loaded;
    if (!loadSource(rt, "extract", request.file, request.out, kMaxCheckedBytes,
                    std::to_string(kMaxCheckedBytes >> 20) + " MB (no update file is larger)",
                    loaded))
        return kExitFailed;
    const ImageContent content = recogniseImage(loaded.bytes);
    const ContainerPart* ec = content.ecPart();
    if (!ec) {
        rt.port->printError("extract: " + request.file +
                            ": no $_IFLASH_EC_IMG_ part in it, nothing to cut out (its content: " +
                            content.verdict() + ")");
        return kExitFailed;
    }
    if (!ec->complete || ec->usedSize == 0) {
        rt.port->printError("extract: " + request.file + ": the $_IFLASH_EC_IMG_ part at " +
                            address(ec->tagOffset) + " names " + std::to_string(ec->usedSize) +
                            " bytes from " + address(ec->dataOffset) + ", but " +
                            std::to_string(loaded.bytes.size() - ec->dataOffset) +
                            " follow in the file: nothing written");
        return kExitFailed;
    }
    if (ec->usedSize > mode->chipBytes) {
        rt.port->printError("extract: " + request.file + ": the EC image is " +
                            std::to_string(ec->usedSize) + " bytes, more than the " +
                            std::to_string(mode->chipBytes) + " of the " + mode->command +
                            " chip: nothing written");
        return kExitFailed;
    }
    std::vector<uint8_t> image(loaded.bytes.begin() + ec->dataOffset,
                               loaded.bytes.begin() + ec->dataOffset + ec->usedSize);
    const size_t padding = mode->chipBytes - image.size();
    image.resize(mode->chipBytes, 0xFF);
    if (const std::string problem = writeCopy(request.out, image); !problem.empty()) {
        rt.port->printError("extract: " + problem);
        return kExitFailed;
    }
    info(rt, "extract: took " + std::to_string(ec->usedSize) + " bytes at " +
                 address(ec->dataOffset) + "-" + address(ec->dataOffset + ec->usedSize - 1) +
                 " of " + request.file + " (the $_IFLASH_EC_IMG_ part at " +
                 address(ec->tagOffset) + ", " + std::to_string(ec->usedSize) + " bytes used of " +
                 std::to_string(ec->fullSize) + ")");
    info(rt, padding == 0
                 ? "extract: no padding: the EC image is the " + std::string(mode->command) +
                       " chip's " + std::to_string(mode->chipBytes) + " bytes"
                 : "extract: padded " + std::to_string(padding) + " bytes with FFh at " +
                       address(ec->usedSize) + "-" + address(mode->chipBytes - 1) + " to the " +
                       mode->command + " chip's " + std::to_string(mode->chipBytes) + " bytes");
    const DumpCheck check = checkDump(image, mode->chipBytes, DumpSource::Image);
    info(rt, "extract: wrote " + request.out + ": " + check.summary());
    info(rt, "extract: " + request.out + ": " + check.verdict);
    const ImageContent inner = recogniseImage(image);
    if (const std::string other = modeMismatch(inner, mode->id, mode->command); !other.empty())
        std::fprintf(rt.err, "warning: %s\n", displayText("extract: " + other).c_str());
    return kExitOk;
}

struct EdidFixRequest {
    std::string file;
    std::string out;
};

int runEdidFix(Runtime& rt, const EdidFixRequest& request) {
    LoadedFile loaded;
    if (!loadSource(rt, "edid fix", request.file, request.out, kMostEdidBytes,
                    "an EDID's " + std::to_string(kMostEdidBytes), loaded))
        return kExitFailed;
    const EdidRepair repair = repairEdidChecksums(loaded.bytes);
    if (!repair.problem.empty()) {
        rt.port->printError("edid fix: " + request.file + ": " + repair.problem +
                            ": nothing written");
        return kExitFailed;
    }
    if (const std::string problem = writeCopy(request.out, repair.bytes); !problem.empty()) {
        rt.port->printError("edid fix: " + problem);
        return kExitFailed;
    }
    for (const std::string& change : repair.changes) info(rt, "edid fix: " + change);
    info(rt, "edid fix: wrote " + request.out + " (" + std::to_string(repair.bytes.size()) +
                 " bytes; every other byte as in " + request.file + ")");
    return kExitOk;
}

}  // namespace

void addImageCommands(CLI::App& app, Runtime& rt) {
    std::vector<std::string> chips;
    for (const ModeDescriptor& mode : kModes)
        if (mode.chipBytes != 0) chips.push_back(mode.command);

    auto extract = std::make_shared<ExtractRequest>();
    auto* cut = app.add_subcommand(
        "extract",
        "Cut the EC image out of a vendor update file (its $_IFLASH_EC_IMG_ part) into OUT, "
        "padded with FFh to the chip's size of --mode; says where it was and what was padded; "
        "FILE is never changed; no JIG is opened");
    cut->add_option("FILE", extract->file, "The vendor update file")
        ->required()
        ->check(fileName())
        ->check(CLI::ExistingFile);
    cut->add_option("--mode", extract->mode, "The mode whose chip the EC image is for")
        ->required()
        ->check(CLI::IsMember(chips));
    cut->add_option("OUT", extract->out, "The EC image made (replaced; never FILE)")
        ->required()
        ->check(fileName());
    cut->callback(
        [&rt, extract] { rt.action = [&rt, extract] { return runExtract(rt, *extract); }; });

    // `edid fix` joins the EDID mode's commands.
    CLI::App* edid = app.get_subcommand(modeById("edid").command);
    auto fix = std::make_shared<EdidFixRequest>();
    auto* mend = edid->add_subcommand(
        "fix",
        "Write a copy of an EDID file whose every block (the base block and the extensions its "
        "count names) has the right checksum; names each checksum changed; FILE is never "
        "changed; no JIG is opened");
    mend->add_option("FILE", fix->file, "The EDID to mend")
        ->required()
        ->check(fileName())
        ->check(CLI::ExistingFile);
    mend->add_option("OUT", fix->out, "The mended copy (replaced; never FILE)")
        ->required()
        ->check(fileName());
    mend->callback([&rt, fix] { rt.action = [&rt, fix] { return runEdidFix(rt, *fix); }; });
}

}  // namespace zjig::cli
