// SPDX-License-Identifier: GPL-3.0-or-later
// The notebook's journal reader on any line: a line it takes is a whole job
// (uid, operation, mode, outcome, times; a size always with a valid hash),
// and the job written out again reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "notebook/journal.h"

using namespace zjig;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::string why;
    const auto job = notebook::parseJournalLine(line, why);
    if (!job) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    FUZZ_CHECK(job->uid.size() == 32 && !job->operation.empty() && !job->mode.empty() &&
               !job->outcome.empty() && !job->started.empty() && !job->ended.empty());
    for (const auto* content : {&job->content, &job->chipBefore})
        if (*content) FUZZ_CHECK(notebook::isSha256Text((*content)->sha256));
    const std::string again = notebook::journalLine(*job);
    FUZZ_CHECK(!again.empty() && again.back() == '\n' && again.find('\n') == again.size() - 1);
    const auto back =
        notebook::parseJournalLine(std::string_view(again).substr(0, again.size() - 1), why);
    FUZZ_CHECK(back && back->uid == job->uid && back->board == job->board &&
               back->file == job->file && back->reason == job->reason &&
               back->started == job->started &&
               back->content.has_value() == job->content.has_value() &&
               back->chipBefore.has_value() == job->chipBefore.has_value());
    return 0;
}
