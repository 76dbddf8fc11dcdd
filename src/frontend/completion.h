// SPDX-License-Identifier: GPL-3.0-or-later
// Shell completion made from the programs' own CLI11 definition: the shells
// ask the program (`zjig --complete bash LINE WORD`, `zjig --complete zsh
// WORD...`), so a new command or option completes without a new script,
// and values come from where the program itself takes them (the mode texts,
// the records of the motherboard database in the current folder).
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace zjig::frontend {

struct Completion {
    enum class Kind { Words, Files, Folders };
    Kind kind = Kind::Words;
    std::vector<std::string> words;  // for Words: whole words, not yet filtered
};

// Where an option's values come from: `path` is the chain of subcommands
// ("ene", "read"), `option` the long name ("--mb") or the argument's name
// ("MODE"), `typed` what the user has typed of the value. Nothing: the
// defaults (the members of an IsMember check, files for FILE, folders for DIR).
using ValueSource = std::function<std::optional<Completion>(
    const std::vector<std::string>& path, const std::string& option, const std::string& typed)>;

// What may stand in the last of `words` (the command line after the
// program's name, the last word being the one under the cursor, possibly
// empty): subcommands, options, or an option's or argument's values. Words
// are filtered by what is typed.
Completion complete(const CLI::App& app, const std::vector<std::string>& words,
                    const ValueSource& values);

// The words a `--port` value can start with: the kinds of device, the FTDI
// serial nodes the system lists, and the simulated JIG's main options.
Completion portValues(const std::string& typed);

// A command line as bash hands it over, cut at the cursor, split the way the
// shell would: quotes and backslashes taken out. The last word is the one
// under the cursor (empty after a space); `lastRaw` is that word as typed and
// `lastQuote` the quote it is still open in ('\0' when none).
struct ShellWords {
    std::vector<std::string> words;
    std::string lastRaw;
    char lastQuote = '\0';
};
ShellWords splitShellLine(const std::string& line);

// The candidates as bash's COMPREPLY wants them: bash replaces only `token`,
// its own last word, which a ':' or '=' in the word may have cut short, so
// what comes before it is taken off each candidate; the rest is quoted for
// the shell (inside the open quote when there is one).
std::vector<std::string> bashReplies(const ShellWords& line, const std::string& token,
                                     const std::vector<std::string>& candidates);

// The hidden request the shells' completion scripts make:
//   --complete bash LINE TOKEN   (LINE: the command line up to the cursor,
//                                 TOKEN: bash's word under the cursor)
//   --complete zsh WORD...       (the words after the program's name)
// Prints the kind ("words", "files" or "dirs") on the first line, then one
// candidate a line. Returns the exit code when `args` is such a request.
std::optional<int> completionRequest(const CLI::App& app, const std::vector<std::string>& args,
                                     const ValueSource& values, std::FILE* out);

}  // namespace zjig::frontend
