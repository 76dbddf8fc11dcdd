// SPDX-License-Identifier: GPL-3.0-or-later
// Shell completion from a CLI11 definition: what may come at the cursor,
// how bash's line is split, and how the replies fit bash's own word.
#include "frontend/completion.h"

#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

namespace zjig::frontend {
namespace {

using Kind = Completion::Kind;
using Words = std::vector<std::string>;

struct Tool {
    Tool() {
        app.add_option("--port", ports, "JIG device");
        app.add_option("--timeout", seconds, "Seconds");
        auto* start = app.add_subcommand("start", "Start");
        start->add_option("MODE", text, "Mode")->required();
        auto* ene = app.add_subcommand("ene", "ENE");
        for (const char* name : {"read", "write"}) {
            auto* command = ene->add_subcommand(name, name);
            command->add_option("FILE", text, "File")->required();
            command->add_option("--mb", text, "Record");
            command->add_option("--ffc", number, "Pins")->check(CLI::IsMember({18, 20, 24}));
            command->add_flag("--mirrored", flag, "Turned");
            command->add_option("--script", text, "Script")->type_name("FILE");
        }
        app.add_subcommand("hidden", "Hidden")->group("");
    }
    CLI::App app{"A tool", "tool"};
    std::vector<std::string> ports;
    std::string text;
    double seconds = 0;
    int number = 0;
    bool flag = false;
};

// Modes and records from the program, as zjig gives them.
std::optional<Completion> values(const Words& path, const std::string& option, const std::string&) {
    if (option == "MODE") return Completion{Kind::Words, {"ENE KB90XX", "EDID lcd", "ITE"}};
    if (option == "--mb" && path == Words{"ene", "read"})
        return Completion{Kind::Words, {"ZTB-200", "ZTB-100"}};
    return std::nullopt;
}

TEST(Completion, WhatMayComeAtTheCursor) {
    Tool tool;
    const struct {
        Words words;
        Kind kind;
        Words expected;
    } cases[] = {
        {{""}, Kind::Words, {"ene", "start"}},  // the hidden command is left out
        {{"e"}, Kind::Words, {"ene"}},
        {{"ene", "r"}, Kind::Words, {"read"}},
        {{"--"}, Kind::Words, {"--help", "--port", "--timeout"}},
        {{"ene", "read", "--m"}, Kind::Words, {"--mb", "--mirrored"}},
        // An option's value: its IsMember members, the program's values, files.
        {{"ene", "read", "x", "--ffc", "2"}, Kind::Words, {"20", "24"}},
        {{"ene", "read", "x", "--ffc=1"}, Kind::Words, {"--ffc=18"}},
        {{"ene", "read", "--mb", ""}, Kind::Words, {"ZTB-100", "ZTB-200"}},
        {{"ene", "write", "--mb", ""}, Kind::Words, {}},
        {{"ene", "read", "--script", "s"}, Kind::Files, {}},
        {{"ene", "read", ""}, Kind::Files, {}},
        {{"start", "E"}, Kind::Words, {"EDID lcd", "ENE KB90XX"}},
        // Options before the command, and their values, are stepped over.
        {{"--port", "sim", "--timeout=2", "ene", "w"}, Kind::Words, {"write"}},
        // A value after --port is no command.
        {{"--port", "ene", "s"}, Kind::Words, {"start"}},
        // Once the argument is given, only options are left.
        {{"ene", "read", "dump.bin", ""},
         Kind::Words,
         {"--ffc", "--help", "--mb", "--mirrored", "--script"}},
        // A flag takes no value: the argument is still to come.
        {{"ene", "read", "--mirrored", ""}, Kind::Files, {}},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& w : c.words) line += "[" + w + "]";
        SCOPED_TRACE(line);
        const Completion got = complete(tool.app, c.words, values);
        EXPECT_EQ(got.kind, c.kind);
        EXPECT_EQ(got.words, c.expected);
    }
}

TEST(Completion, PortValues) {
    const struct {
        std::string typed;
        Words someOf;
    } cases[] = {
        {"", {"serial:", "d2xx", "sim:"}},
        {"sim:", {"sim:jig3", "sim:jig2=V41", "sim:state="}},
        // The option after the last comma.
        {"sim:jig3,state=/tmp/x,spe", {"sim:jig3,state=/tmp/x,speed=real"}},
    };
    for (const auto& c : cases) {
        const Completion got = portValues(c.typed);
        for (const auto& word : c.someOf)
            EXPECT_NE(std::find(got.words.begin(), got.words.end(), word), got.words.end())
                << c.typed << " " << word;
    }
    // A path that no FTDI node starts with is completed as a file name.
    EXPECT_EQ(portValues("serial:./pty").kind, Kind::Files);
}

TEST(ShellLine, SplitAsBashWould) {
    const struct {
        std::string line;
        Words words;
        std::string lastRaw;
        char quote;
    } cases[] = {
        {"zjig ene r", {"zjig", "ene", "r"}, "r", '\0'},
        {"zjig ene ", {"zjig", "ene", ""}, "", '\0'},
        {"zjig  start \"ENE K", {"zjig", "start", "ENE K"}, "\"ENE K", '"'},
        {"zjig start ENE\\ K", {"zjig", "start", "ENE K"}, "ENE\\ K", '\0'},
        {"zjig start 'EDID l", {"zjig", "start", "EDID l"}, "'EDID l", '\''},
        {"zjig --mb \"a b\"c 'd\"e' x", {"zjig", "--mb", "a bc", "d\"e", "x"}, "x", '\0'},
        {"zjig \"a\\\"b", {"zjig", "a\"b"}, "\"a\\\"b", '"'},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const ShellWords got = splitShellLine(c.line);
        EXPECT_EQ(got.words, c.words);
        EXPECT_EQ(got.lastRaw, c.lastRaw);
        EXPECT_EQ(got.lastQuote, c.quote);
    }
}

TEST(ShellLine, RepliesFitBashsOwnWord) {
    const struct {
        std::string line, token;
        Words candidates, replies;
    } cases[] = {
        {"zjig ene r", "r", {"read"}, {"read"}},
        // Spaces escaped, or kept inside the quote the user opened.
        {"zjig start E", "E", {"ENE KB90XX"}, {"ENE\\ KB90XX"}},
        {"zjig start \"E", "\"E", {"ENE KB90XX"}, {"\"ENE KB90XX\""}},
        {"zjig start 'I", "'I", {"It's"}, {"'It'\\''s'"}},
        // bash cut the word at ':' and '=': only the part after is replaced.
        {"zjig --port sim:j", "j", {"sim:jig3", "sim:jig2=V41"}, {"jig3", "jig2=V41"}},
        {"zjig --port sim:", ":", {"sim:jig3"}, {":jig3"}},
        {"zjig --port sim:jig3,speed=r", "r", {"sim:jig3,speed=real"}, {"real"}},
        {"zjig ene read x --ffc=2", "2", {"--ffc=20"}, {"20"}},
        // Characters the shell would take for its own.
        {"zjig --mb ", "", {"A&B (rev $1)"}, {"A\\&B\\ \\(rev\\ \\$1\\)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(bashReplies(splitShellLine(c.line), c.token, c.candidates), c.replies);
    }
}

}  // namespace
}  // namespace zjig::frontend
