// SPDX-License-Identifier: GPL-3.0-or-later
#include "flow/read_press.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <system_error>

#include "base/display_text.h"
#include "base/dump_check.h"
#include "base/files.h"
#include "base/image_regions.h"
#include "flow/read_checks.h"

namespace zjig::flow {

namespace fs = std::filesystem;

namespace {

bool readSucceeded(const SessionCore& core) {
    const auto outcome = core.lastOutcome();
    return outcome && outcome->succeeded();
}

// The comparison's end, as both front ends show it: its sentence as a
// notice (the memo's line, zjig's "info:"), the success's remark or the
// failure's reason, and the blocks that differ in red.
void endComparison(SessionCore& core, const ReadComparison& result) {
    core.job().comparison = result.equal ? ComparisonResult::Equal : ComparisonResult::Differs;
    if (result.equal) {
        core.notice(NoticeKind::Info, result.text);
        return core.succeed(result.text);
    }
    core.mapDiffers(result.differingBlocks);
    core.fail({}, result.text);
}

void readTwice(SessionCore& core, const FileChoice& file, const ReadBody& read,
               const PrepareRead& prepare) {
    TwoReads reads;
    std::string chosen;
    FileChoice first = file;
    // The earlier FILE is set aside once the file is known and before the
    // first block reaches it; when it cannot be, nothing is read.
    first.accept = [&, outer = file.accept](const std::string& path) -> std::string {
        if (outer)
            if (std::string problem = outer(path); !problem.empty()) return problem;
        if (std::string problem = reads.begin(path); !problem.empty()) return problem;
        chosen = path;
        return {};
    };
    core.useFile(first);
    read();
    if (chosen.empty()) return;  // no file: the read's own refusal stands
    if (!readSucceeded(core)) return reads.firstFailed();

    const auto secondFailed = [&] {
        core.notice(NoticeKind::Warning, "the first read is kept in " + reads.secondFailed());
    };
    if (prepare && !prepare()) return secondFailed();
    core.useFile(FileChoice::given(reads.secondFile()));
    read();
    if (!readSucceeded(core)) return secondFailed();
    core.job().file = chosen;
    const ReadComparison result = reads.compare(comparisonBlock(core.mode));
    // The map shows the second read; FILE holds the first when they agree.
    if (result.equal) core.mapNames(chosen);
    endComparison(core, result);
}

// What a write of the image would change: the image as the write takes it
// (cut to the chip, padded with FFh) against the chip's read.
ReadComparison writePreview(const std::string& dump, const std::string& image, uint64_t chipSize) {
    LoadedFile chip, file;
    std::string problem = readRegularFile(image, kMaxCheckedBytes, file);
    if (!problem.empty()) return {false, fileProblem(image, problem), {}};
    problem = readRegularFile(dump, kMaxCheckedBytes, chip);
    if (!problem.empty()) return {false, fileProblem(dump, problem), {}};
    file.bytes.resize(static_cast<size_t>(chipSize), 0xFF);
    const auto regions = imageRegions(chip.bytes, file.bytes);
    const bool same = std::none_of(regions.begin(), regions.end(),
                                   [](const ImageRegion& r) { return r.differs; });
    return {true,
            same ? "a write of " + image + " would change nothing: the chip holds it already"
                 : "a write of " + image + " would change the chip: " + regionsText(regions),
            {}};
}

void verify(SessionCore& core, const FileChoice& file, const ReadBody& read,
            const PrepareRead& prepare, bool preview) {
    const std::optional<std::string> image =
        file.path ? file.path : core.ui.fileDialog(verifyDialogSpec());
    if (!image) return core.refuse("no file chosen");
    core.job().file = *image;
    // The image is read whole before the chip is touched: a file that
    // cannot be compared costs no read.
    LoadedFile loaded;
    if (const std::string why = readRegularFile(*image, kMaxCheckedBytes, loaded); !why.empty())
        return core.refuse(fileProblem(*image, why));
    std::error_code ec;
    const fs::path scratch =
        fs::temp_directory_path(ec) / ("zjig-verify-" + std::to_string(std::random_device{}()));
    if (ec || !fs::create_directories(scratch, ec))
        return core.refuse("no scratch folder for the read: " +
                           fileProblem(scratch.string(), ec.message()));
    const std::string dump = (scratch / "chip.bin").string();
    if (!prepare || prepare()) {
        core.useFile(FileChoice::given(dump));
        read();
        core.job().file = *image;
        if (readSucceeded(core) && preview) {
            // Nothing is written: the chip's regions the image would change.
            const ReadComparison result = writePreview(dump, *image, core.mode.chipBytes);
            core.mapNames(*image);
            if (result.equal) {
                core.notice(NoticeKind::Info, result.text);
                core.succeed(result.text);
            } else {
                core.fail({}, result.text);
            }
        } else if (readSucceeded(core)) {
            const ReadComparison result =
                compareWithImage(dump, *image, comparisonBlock(core.mode));
            // The chip's read goes with the scratch folder; the map names
            // the file it was compared with.
            core.mapNames(*image);
            endComparison(core, result);
        }
    }
    fs::remove_all(scratch, ec);
}

}  // namespace

FileDialogSpec verifyDialogSpec() {
    return openFileDialog("OpenDialog_VERIFY", "The file the chip is compared with",
                          "BIN files (*.bin)|*.bin|All files|*.*");
}

bool startRead(SessionCore& core, ReadKind kind, FileChoice file, ReadBody read,
               PrepareRead prepare) {
    switch (kind) {
        case ReadKind::Once:
            return core.press("read", std::move(file), std::move(read));
        case ReadKind::Twice:
            return core.press(
                "read", [&core, file = std::move(file), read = std::move(read),
                         prepare = std::move(prepare)] { readTwice(core, file, read, prepare); });
        case ReadKind::Verify:
        case ReadKind::WritePreview:
            return core.press(
                kind == ReadKind::Verify ? "verify" : "write --dry-run",
                [&core, file = std::move(file), read = std::move(read),
                 prepare = std::move(prepare), preview = kind == ReadKind::WritePreview] {
                    verify(core, file, read, prepare, preview);
                });
    }
    return false;
}

}  // namespace zjig::flow
