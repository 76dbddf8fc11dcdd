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
    const Done read = chip.read(0, chip.shape().chipSize,
                                [&](uint64_t offset, const uint8_t* bytes, size_t count) {
                                    if (!dump.write(bytes, count)) {
                                        diskProblem =
                                            fileProblem(dump.partPath(), dump.lastError());
                                        return false;
                                    }
                                    core.mapPassed(offset, bytes, count);
                                    if (steps.progress) steps.progress(offset + count);
                                    return true;
                                });
    // A read that did not finish: the JIG is let go first, then the dump
    // keeps its blocks in its part file and says where they are.
    const auto abandon = [&] {
        core.closeLink();
        core.abandonDump(dump);
    };
    if (!diskProblem.empty()) {
        if (steps.diskRefused) steps.diskRefused(diskProblem);
        core.fail(kSavingTheDump, diskProblem);
        return abandon();
    }
    if (!read) {
        if (steps.failed) steps.failed(read.error());
        core.fail(read.error());
        return abandon();
    }
    if (steps.finish && !steps.finish()) return abandon();
    core.closeLink();
    // The dump replaces FILE only now, whole.
    if (const std::string problem = dump.commit(); !problem.empty()) {
        if (steps.cannotSave) steps.cannotSave(problem);
        return core.fail(kSavingTheDump, problem);
    }
    core.checkSavedDump(dump.path());
    core.succeed();
}

}  // namespace zjig::flow
