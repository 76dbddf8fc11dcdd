// SPDX-License-Identifier: GPL-3.0-or-later
// The manual page and the help made from a CLI11 definition: every level of
// commands with every option, in roff that shows hyphens as hyphens.
#include "frontend/manual_page.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

namespace zjig::frontend {
namespace {

// A program of three levels, as zjig is: "tool ene read FILE --mb TEXT".
struct ThreeLevels {
    ThreeLevels() {
        useExpandingHelp(app);
        app.set_help_all_flag("--help-all", "Every command's help");
        app.add_option("--port", ports, "JIG device (repeatable)");
        auto* ene = app.add_subcommand("ene", "ENE: routing and flash");
        auto* read = ene->add_subcommand("read", "Read the flash into FILE");
        read->add_option("FILE", file, "Saved to")->required();
        auto* mb = read->add_option("--mb", mb_, "The record that contains TEXT");
        read->add_option("--ffc", ffc, "Cable pins")->check(CLI::IsMember({18, 20}))->needs(mb);
        read->add_flag("--secret", secret, "Hidden")->group("");
        ene->add_subcommand("write", "Write FILE")->add_flag("--no-verify", secret, "No read-back");
        app.add_subcommand("internal", "Hidden")->group("");
    }
    CLI::App app{"A tool", "tool"};
    std::vector<std::string> ports;
    std::string file, mb_;
    int ffc = 0;
    bool secret = false;
};

TEST(RoffEscape, HyphensBackslashesAndControlCharactersAtALinesStart) {
    const struct {
        const char* text;
        const char* roff;
    } cases[] = {
        {"--mb TEXT", "\\-\\-mb TEXT"},
        {"C:\\path", "C:\\epath"},
        {".hidden\n'quoted\nplain. it's", "\\&.hidden\n\\&'quoted\nplain. it's"},
        {"Текущее время", "Текущее время"},
    };
    for (const auto& c : cases) EXPECT_EQ(roffEscape(c.text), c.roff) << c.text;
}

TEST(ManualPage, EveryCommandAtEveryLevelWithItsArgumentsAndOptions) {
    ThreeLevels tool;
    const std::string page =
        manualPage(tool.app,
                   ".TH TOOL 1 \"@DATE@\" \"tool @VERSION@\"\n.SH OPTIONS\n@OPTIONS@\n"
                   ".SH COMMANDS\n@COMMANDS@\n.SH SIMULATED JIG\n@SIM_HELP@\n",
                   "2026-12-13");
    // The date and version as given; no marker left.
    EXPECT_EQ(page.rfind(".TH TOOL 1 \"2026-12-13\" \"tool ", 0), 0u) << page;
    EXPECT_EQ(page.find('@'), std::string::npos) << page;

    for (const char* expected : {
             // The program's own options, the help flags included.
             ".TP\n\\fB\\-h, \\-\\-help\\fR\n",
             ".TP\n\\fB\\-\\-port\\fR \\fITEXT\\fR ...\nJIG device (repeatable)\n",
             // The command between, then the third level with argument and options.
             ".SS \\fBtool ene\\fR \\fICOMMAND\\fR\nENE: routing and flash\n",
             ".SS \\fBtool ene read\\fR \\fIFILE\\fR [\\fIOPTIONS\\fR]\nRead the flash into FILE\n"
             ".TP\n\\fIFILE\\fR\nSaved to (required)\n",
             ".TP\n\\fB\\-\\-mb\\fR \\fITEXT\\fR\nThe record that contains TEXT\n",
             ".TP\n\\fB\\-\\-ffc\\fR \\fIINT:{18,20}\\fR\nCable pins (needs \\-\\-mb)\n",
             ".SS \\fBtool ene write\\fR [\\fIOPTIONS\\fR]\nWrite FILE\n.TP\n"
             "\\fB\\-\\-no\\-verify\\fR\nNo read\\-back\n",
             // The simulated JIG's own text, lines kept.
             ".SH SIMULATED JIG\n.nf\nSimulated JIG: \\-\\-port sim",
         })
        EXPECT_NE(page.find(expected), std::string::npos) << expected << "\n---\n" << page;
    // Hidden ones stay hidden; a command's own --help is said once, at the top.
    EXPECT_EQ(page.find("secret"), std::string::npos);
    EXPECT_EQ(page.find("internal"), std::string::npos);
    EXPECT_EQ(page.find("\\fB\\-h, \\-\\-help\\fR"), page.rfind("\\fB\\-h, \\-\\-help\\fR"));
}

TEST(FullHelp, ACommandsHelpShowsTheOptionsOfEveryCommandBelowIt) {
    const struct {
        std::vector<std::string> args;  // as given, before CLI11 reverses them
        std::vector<std::string> shown, notShown;
    } cases[] = {
        // A command: every option of its commands, whatever the depth.
        {{"ene", "--help"}, {"read", "--mb", "--ffc", "write", "--no-verify"}, {"--port"}},
        {{"ene", "read", "--help"}, {"--mb", "--ffc", "FILE"}, {"--no-verify"}},
        // Every level from the top with --help-all.
        {{"--help-all"}, {"--port", "ene", "read", "--mb", "--no-verify"}, {"--secret"}},
        // The program's own --help stays short: the commands by name.
        {{"--help"}, {"--port", "ene"}, {"--mb", "--no-verify"}},
    };
    for (const auto& c : cases) {
        ThreeLevels tool;
        std::vector<std::string> reversed(c.args.rbegin(), c.args.rend());
        std::string help;
        try {
            tool.app.parse(reversed);
            FAIL() << "no help request";
        } catch (const CLI::ParseError& e) {
            ASSERT_EQ(e.get_exit_code(), 0);
            help = fullHelp(tool.app, e).value_or(tool.app.help());
        }
        for (const auto& text : c.shown)
            EXPECT_NE(help.find(text), std::string::npos) << c.args.front() << ": " << text << "\n"
                                                          << help;
        for (const auto& text : c.notShown)
            EXPECT_EQ(help.find(text), std::string::npos) << c.args.front() << ": " << text << "\n"
                                                          << help;
    }
}

}  // namespace
}  // namespace zjig::frontend
