// SPDX-License-Identifier: GPL-3.0-or-later
#include "flow/read_to_file.h"

#include "base/files.h"

namespace zjig::flow {

namespace {
constexpr const char* kSavingTheDump = "saving the dump";
}  // namespace

void readToFile(SessionCore& core, ChipDriver& chip, const FileDialogSpec& dialog,
                const ReadSteps& steps) {
    const auto path = core.chooseFile(dialog);
    if (!path) {
        if (steps.noFile) steps.noFile();
        return core.refuse("no file chosen");
    }
    DumpFile dump;
    if (const std::string problem = dump.open(*path); !problem.empty()) {
        if (steps.cannotCreate) steps.cannotCreate(problem);
        return core.refuse(problem);
    }
    if (steps.starting) steps.starting(*path);
    core.mapBegin(*path);
    std::string diskProblem;
    const Done read = chip.read(
        0, chip.shape().chipSize, [&](uint64_t offset, const uint8_t* bytes, size_t count) {
            if (!dump.write(bytes, count)) {
                diskProblem = fileProblem(dump.partPath(), dump.lastError());
                return false;
            }
            core.mapPassed(offset, bytes, count);
            if (steps.passed) steps.passed(offset, bytes, count);
            return true;
        });
    bool whole = false;
    if (!diskProblem.empty()) {
        if (steps.diskRefused) steps.diskRefused(diskProblem);
        core.fail(kSavingTheDump, diskProblem);
    } else if (!read) {
        if (steps.failed) steps.failed(read.error());
        core.fail(read.error());
    } else {
        whole = !steps.finish || steps.finish();
    }
    // The JIG is let go before the file is looked at, unless the mode ends
    // its work with it after the file.
    if (!steps.ended) core.closeLink();
    bool saved = false;
    if (!whole) {
        // A read that did not finish: the dump keeps its blocks in its part
        // file and says where they are.
        core.abandonDump(dump);
    } else if (const std::string problem = dump.commit(); !problem.empty()) {
        // The dump replaces FILE only now, whole.
        if (steps.cannotSave) steps.cannotSave(problem);
        core.fail(kSavingTheDump, problem);
    } else {
        core.checkSavedDump(dump.path());
        core.succeed();
        saved = true;
    }
    if (steps.ended) steps.ended(saved);
}

}  // namespace zjig::flow
