// SPDX-License-Identifier: GPL-3.0-or-later
// What the programs say of their own command line, made from its CLI11
// definition so that no text can drift from what the parser takes: the help
// of a command with every option of every command below it, and the manual
// page. The manual page's prose lives in a template beside the package
// files; the options and commands are filled in here.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
class Error;
}  // namespace CLI

namespace zjig::frontend {

// Makes `--help-all`, and `COMMAND --help` through fullHelp, go down every
// level of subcommands: CLI11's own stops after two, which hid the options of
// "zjig ene read". Call before the subcommands are added (they copy it).
void useExpandingHelp(CLI::App& app);

// The help text for a parse that ended in a help request (exit code 0):
// `COMMAND --help` shows COMMAND with every option of its subcommands; the
// program's own --help stays the short list. Nothing for any other error.
std::optional<std::string> fullHelp(const CLI::App& app, const CLI::Error& error);

// Text made safe for roff: backslashes and hyphens escaped, a control
// character at a line's start neutralised.
std::string roffEscape(std::string_view text);

// The manual page from `page` (a roff template), with its markers replaced:
// @DATE@ (`date`), @VERSION@, @OPTIONS@ (the program's own options),
// @COMMANDS@ (every visible subcommand at every level, with its arguments
// and every option) and @SIM_HELP@ (the simulated JIG's options, as
// --help-sim prints them). Hidden options and commands (no group) are left
// out.
std::string manualPage(const CLI::App& app, const std::string& page, const std::string& date);

// The hidden request the build makes of both programs before it parses
// anything: `--manual-page TEMPLATE OUTPUT` writes the page of `app` made
// from TEMPLATE to OUTPUT, dated from SOURCE_DATE_EPOCH (the release's date
// in the changelog, so that builds are reproducible). Returns the exit code
// when `args` is such a request, else nothing.
std::optional<int> manualPageRequest(const CLI::App& app, const std::vector<std::string>& args,
                                     std::FILE* err);

}  // namespace zjig::frontend
