// SPDX-License-Identifier: GPL-3.0-or-later
// A mode's read run once, twice over with the two dumps compared, or as a
// verify of the chip against a file: one press of the mode with FILE, the
// same operation the window's READ and VERIFY start.
#include <CLI/CLI.hpp>

#include "cli/runtime.h"

namespace zjig::cli {

int runRead(Runtime& rt, ModeSession& session, const std::string& file, ReadKind kind) {
    return runOperation(rt, session, [&] { session.startRead(kind, FileChoice::given(file)); });
}

void addVerifyFile(CLI::App& verify, std::string& file, ReadKind& kind) {
    kind = ReadKind::Verify;
    verify.add_option("FILE", file, "The image the flash is compared with")
        ->required()
        ->check(fileName())
        ->check(CLI::ExistingFile);
}

void addDryRunOption(CLI::App& write, ReadKind& kind) {
    write.add_flag_callback(
        "--dry-run", [&kind] { kind = ReadKind::WritePreview; },
        "Write nothing: read the chip and say where a write of FILE would change it (the "
        "regions that differ, and those that stay)");
}

void addReadKindOptions(CLI::App& read, ReadKind& kind) {
    read.add_flag_callback(
        "--twice", [&kind] { kind = ReadKind::Twice; },
        "Read the chip twice and compare: FILE only when the two reads are equal, else both "
        "kept as FILE.part and FILE.second.part with the blocks that differ");
}

}  // namespace zjig::cli
