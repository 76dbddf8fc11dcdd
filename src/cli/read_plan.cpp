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

#include "base/display_text.h"
#include "base/dump_check.h"
#include "base/files.h"
#include "base/image_compare.h"
#include "cli/runtime.h"

namespace zjig::cli {

namespace fs = std::filesystem;

namespace {

// The blocks a difference is listed in: 4 KB of a flash, 16 bytes of an EEPROM.
size_t compareBlock(const ModeSession& session) {
    return session.descriptor().chipBytes >= 65536 ? 4096 : 16;
}

// A free name beside `path`: PATH+suffix, else PATH+suffix+".1", ".2", ...
std::string freeName(const std::string& path, const std::string& suffix) {
    std::error_code ec;
    std::string name = path + suffix;
    for (int n = 1; fs::exists(name, ec) && n < 1000; ++n)
        name = path + suffix + "." + std::to_string(n);
    return name;
}

// Renames `from` over `to`; the problem as a text, or empty.
std::string moveOver(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec ? fileProblem(from, ec.message()) : std::string();
}

void remove(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

bool loadDump(Runtime& rt, const std::string& operation, const std::string& path, LoadedFile& out) {
    if (const std::string why = readRegularFile(path, kMaxCheckedBytes, out); !why.empty()) {
        rt.port->printError(operation + ": " + fileProblem(path, why));
        return false;
    }
    return true;
}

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

// The earlier FILE is set aside while the two reads run, so that two reads
// that differ never leave a FILE, nor cost the FILE that was there.
int readTwice(Runtime& rt, ModeSession& session, const std::string& file,
              const ReadPress& pressRead) {
    const std::string operation = std::string(session.descriptor().command) + " read";
    // Where the first read lands: FILE, or the file a link FILE names (the
    // read replaces the link's target, as every read does).
    std::string first = file;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(file, ec)))
        if (const fs::path target = fs::canonical(file, ec); !ec) first = target.string();
    // A copy, not a rename: FILE (and a link to it) stays in place for the
    // reads, and the copy is put back over whatever they leave.
    std::string earlier;
    if (fs::is_regular_file(fs::symlink_status(first, ec))) {
        earlier = freeName(first, ".earlier");
        fs::copy_file(first, earlier, fs::copy_options::overwrite_existing, ec);
        if (const std::string problem = ec ? fileProblem(first, ec.message()) : std::string();
            !problem.empty()) {
            remove(earlier);
            rt.port->printError(operation + ": the earlier " + file +
                                " could not be set aside for the two reads: " + problem);
            return kExitFailed;
        }
    }
    auto restore = [&] {
        if (earlier.empty()) return;
        if (const std::string problem = moveOver(earlier, first); !problem.empty())
            std::fprintf(rt.err, "warning: the earlier %s stays as %s: %s\n",
                         displayText(file).c_str(), displayText(earlier).c_str(),
                         displayText(problem).c_str());
    };

    if (const int code = readOnce(rt, session, file, pressRead); code != kExitOk) {
        restore();
        return code;
    }
    const std::string firstPart = first + kPartSuffix;
    const std::string second = file + ".second";
    if (const int code = readOnce(rt, session, second, pressRead); code != kExitOk) {
        // The first read is whole, yet not confirmed: it is no backup.
        const std::string problem = moveOver(first, firstPart);
        restore();
        std::fprintf(rt.err, "warning: the first read is kept in %s%s\n",
                     displayText(problem.empty() ? firstPart : first).c_str(),
                     problem.empty() ? "" : (" (" + displayText(problem) + ")").c_str());
        return code;
    }
    LoadedFile a, b;
    if (!loadDump(rt, operation, first, a) || !loadDump(rt, operation, second, b)) {
        restore();
        return kExitFailed;
    }
    const size_t block = compareBlock(session);
    const auto d = compareImages(a.bytes, b.bytes, block);
    if (!d) {
        remove(second);
        if (!earlier.empty()) remove(earlier);
        std::fprintf(rt.err, "info: the two reads are equal (%s)\n",
                     checkDump(a.bytes, 0, DumpSource::Read).summary().c_str());
        return kExitOk;
    }
    const std::string secondPart = second + kPartSuffix;
    std::string problem = moveOver(first, firstPart);
    if (problem.empty()) problem = moveOver(second, secondPart);
    restore();
    rt.port->printError(
        operation + ": the second read " + differenceText(*d) + " from the first, in " +
        blockRangesText(*d, block) + ": check the cable and the clip; " +
        (problem.empty() ? "both reads are kept in " + firstPart + " and " + secondPart
                         : "the reads could not be set aside: " + problem));
    return kExitFailed;
}

// The chip is read into a scratch folder and compared with FILE; nothing of
// the user's is written.
int verifyAgainst(Runtime& rt, ModeSession& session, const std::string& file,
                  const ReadPress& pressRead) {
    const std::string operation = std::string(session.descriptor().command) + " verify";
    LoadedFile image;
    if (!loadDump(rt, operation, file, image)) return kExitFailed;
    std::error_code ec;
    const fs::path scratch =
        fs::temp_directory_path(ec) / ("zjig-verify-" + std::to_string(std::random_device{}()));
    if (ec || !fs::create_directories(scratch, ec)) {
        rt.port->printError(operation + ": no scratch folder for the read: " +
                            fileProblem(scratch.string(), ec.message()));
        return kExitFailed;
    }
    const std::string dump = (scratch / "chip.bin").string();
    int code = readOnce(rt, session, dump, pressRead);
    LoadedFile chip;
    if (code == kExitOk && !loadDump(rt, operation, dump, chip)) code = kExitFailed;
    fs::remove_all(scratch, ec);
    if (code != kExitOk) return code;
    const auto d = compareImages(chip.bytes, image.bytes, compareBlock(session));
    if (!d) {
        std::fprintf(rt.err, "info: the chip holds %s (%s)\n", displayText(file).c_str(),
                     checkDump(image.bytes, 0, DumpSource::File).summary().c_str());
        return kExitOk;
    }
    rt.port->printError(operation + ": the chip " + differenceText(*d) + " from " + file + ", in " +
                        blockRangesText(*d, compareBlock(session)));
    return kExitFailed;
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

void addReadKindOptions(CLI::App& read, ReadKind& kind) {
    read.add_flag_callback(
        "--twice", [&kind] { kind = ReadKind::Twice; },
        "Read the chip twice and compare: FILE only when the two reads are equal, else both "
        "kept as FILE.part and FILE.second.part with the blocks that differ");
}

}  // namespace zjig::cli
