// SPDX-License-Identifier: GPL-3.0-or-later
// The command line bash hands to zjig's completion, split as the shell
// would: any line gives at least one word and ends with its last word as
// typed, and a reply that completes that word reads back, through the same
// split, as exactly the candidate it was made from, whatever quotes, blanks
// or shell characters the candidate holds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "frontend/completion.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zjig::frontend;
    // The first bytes, up to a NUL, are the line; what follows is added to the
    // last word to make a candidate.
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t nul = input.find('\0');
    const std::string line = input.substr(0, nul);
    std::string extra = nul == std::string::npos ? std::string() : input.substr(nul + 1);

    const ShellWords split = splitShellLine(line);
    FUZZ_CHECK(!split.words.empty());
    FUZZ_CHECK(split.lastRaw.size() <= line.size());
    FUZZ_CHECK(
        line.compare(line.size() - split.lastRaw.size(), split.lastRaw.size(), split.lastRaw) == 0);
    FUZZ_CHECK(split.lastQuote == '\0' || split.lastQuote == '"' || split.lastQuote == '\'');

    // The completion engine never offers a candidate with a line feed or NUL.
    std::string candidate = split.words.back() + extra;
    if (candidate.find('\n') != std::string::npos || candidate.find('\0') != std::string::npos)
        return 0;
    const auto replies = bashReplies(split, split.lastRaw, {candidate});
    FUZZ_CHECK(replies.size() == 1);
    const std::string completed =
        line.substr(0, line.size() - split.lastRaw.size()) + replies.front();
    const ShellWords again = splitShellLine(completed);
    FUZZ_CHECK(again.lastQuote == '\0');
    FUZZ_CHECK(again.words.back() == candidate);
    return 0;
}
