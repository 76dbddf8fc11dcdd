// SPDX-License-Identifier: GPL-3.0-or-later
// What zjig says of its own command line, checked against the definition it
// parses with: the manual page and `COMMAND --help` name every option of
// every command, however deep, and the shell completion offers what the
// parser takes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <CLI/CLI.hpp>
#include <fstream>
#include <functional>

#include "cli/child_process.h"
#include "cli/cli_harness.h"
#include "frontend/manual_page.h"

namespace zjig::test {
namespace {

// zjig's command line as runCli builds it.
struct Definition {
    Definition() {
        frontend::useExpandingHelp(app);
        app.set_help_all_flag("--help-all", "");
        frontend::addCommonOptions(app, rt.options);
        frontend::addNotebookOptions(app, rt.options);
        cli::addStartCommands(app, rt);
        cli::addListCommand(app, rt);
        cli::addInspectCommand(app, rt);
        cli::addModeCommands(app, rt);
        cli::addImageCommands(app, rt);
        cli::addHistoryCommand(app, rt);
    }
    cli::Runtime rt;
    CLI::App app{"", "zjig"};
};

struct Command {
    std::vector<std::string> path;
    std::vector<std::string> options;  // long names, visible ones
};

void collect(const CLI::App& app, std::vector<std::string> path, std::vector<Command>& out) {
    for (const CLI::App* sub : app.get_subcommands({})) {
        if (sub->get_group().empty()) continue;
        Command command{path, {}};
        command.path.push_back(sub->get_name());
        for (const CLI::Option* option : sub->get_options())
            if (!option->get_group().empty() && option != sub->get_help_ptr() &&
                option != sub->get_help_all_ptr())
                for (const auto& name : option->get_lnames())
                    command.options.push_back("--" + name);
        out.push_back(command);
        collect(*sub, command.path, out);
    }
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

class SelfDescription : public CliFixture {
  protected:
    void SetUp() override {
        CliFixture::SetUp();
        collect(definition.app, {}, commands);
    }
    Definition definition;
    std::vector<Command> commands;
};

// The manual pages are made for the Debian packages only; Windows has no
// setenv and no child process harness here.
#ifndef _WIN32
TEST_F(SelfDescription, TheManualPageNamesEveryOptionUnderItsCommand) {
    std::ofstream("page.man") << ".TH ZJIG 1 @DATE@\n@OPTIONS@\n.SH COMMANDS\n@COMMANDS@\n";
    ::setenv("SOURCE_DATE_EPOCH", "1797152400", 1);
    const CliResult made = zjig({"--manual-page", "page.man", "zjig.1"});
    ::unsetenv("SOURCE_DATE_EPOCH");
    ASSERT_EQ(made.code, 0) << made.err;
    const std::string page = ChildProcess::fileText("zjig.1");
    EXPECT_EQ(page.rfind(".TH ZJIG 1 2026-12-13\n", 0), 0u);

    // The three levels and the options CLI11's own help left out.
    ASSERT_GT(commands.size(), 10u);
    for (const Command& command : commands) {
        SCOPED_TRACE(joined(command.path));
        const std::string heading =
            ".SS \\fB" + frontend::roffEscape("zjig " + joined(command.path)) + "\\fR";
        const size_t at = page.find(heading + "\n");
        const size_t from = at == std::string::npos ? page.find(heading + " ") : at;
        ASSERT_NE(from, std::string::npos) << heading;
        const size_t to = page.find(".SS ", from + 1);
        const std::string section = page.substr(from, to - from);
        for (const auto& option : command.options)
            EXPECT_NE(section.find("\\fB" + frontend::roffEscape(option)), std::string::npos)
                << option;
    }
}
#endif  // !_WIN32

TEST_F(SelfDescription, ACommandsHelpShowsEveryOptionOfTheCommandsBelowIt) {
    for (const Command& command : commands) {
        if (command.path.size() != 1) continue;
        SCOPED_TRACE(command.path.front());
        const CliResult help = zjig({command.path.front(), "--help"});
        EXPECT_EQ(help.code, 0);
        for (const Command& below : commands) {
            if (below.path.front() != command.path.front()) continue;
            for (const auto& option : below.options)
                EXPECT_NE(help.out.find(option), std::string::npos)
                    << joined(below.path) << " " << option;
        }
    }
}

TEST_F(SelfDescription, CompletionOffersWhatTheParserTakes) {
    std::ofstream("MB connection ITE.txt") << "ZTI-100 demo PD0=1\nZTI-200 demo PD0=2\n";
    const struct {
        std::vector<std::string> request;
        std::string expected;
    } cases[] = {
        {{"bash", "zjig ene r", "r"}, "words\nread\n"},
        {{"bash", "zjig start ENE", "ENE"}, "words\nENE\\ KB90XX\n"},
        {{"bash", "zjig --port sim:jig3-", "jig3-"}, "words\njig3-old\n"},
        // --mode takes a mode's command, as the parser does; MODE its list text.
        {{"bash", "zjig inspect x --mode n", "n"}, "words\nnpce\nnuvjtag\n"},
        // The records of the database in the current folder, by board name.
        {{"bash", "zjig ite apply --mb ZTI", "ZTI"}, "words\nZTI-100\nZTI-200\n"},
        // No ENE database here: nothing to offer, and no error.
        {{"bash", "zjig ene read x --mb ", ""}, "words\n"},
        {{"bash", "zjig ene write ", ""}, "files\n"},
        {{"zsh", "mec", "read", "x", "--i"}, "words\n--info\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"--complete"};
        args.insert(args.end(), c.request.begin(), c.request.end());
        SCOPED_TRACE(joined(args));
        const CliResult r = zjig(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
    }
    // Every command of every level completes from what comes before it.
    for (const Command& command : commands) {
        std::vector<std::string> words(command.path.begin(), command.path.end() - 1);
        words.insert(words.begin(), {"zsh"});
        words.push_back(command.path.back());
        std::vector<std::string> args{"--complete"};
        args.insert(args.end(), words.begin(), words.end());
        EXPECT_NE(zjig(args).out.find("\n" + command.path.back() + "\n"), std::string::npos)
            << joined(command.path);
    }
}

}  // namespace
}  // namespace zjig::test
