// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/completion.h"

#include <CLI/CLI.hpp>
#include <algorithm>

#include "base/modes.h"
#include "jiglink/backends/backends.h"

namespace zjig::frontend {

namespace {

using Kind = Completion::Kind;

// True for an empty prefix. A text shorter than the prefix compares only what it has, so it never
// matches.
bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// CLI11 hides an option whose group is empty, so hidden options are never offered.
bool visible(const CLI::Option* option) { return !option->get_group().empty(); }

// A flag expects no value.
bool takesValue(const CLI::Option* option) { return option->get_expected_max() != 0; }

// A positional that also has a short or long name counts as an option, not as a bare argument.
bool isArgument(const CLI::Option* option) {
    return option->get_positional() && !option->nonpositional();
}

// The options a word may name at `app`: its own, and its parents' while
// they fall through to it.
std::vector<const CLI::Option*> reachableOptions(const CLI::App* app) {
    std::vector<const CLI::Option*> found;
    // The option's own app comes first, so findOption returns the nearest match. The walk ends
    // after the first app that does not fall through.
    for (; app; app = app->get_fallthrough() ? app->get_parent() : nullptr) {
        for (const CLI::Option* option : app->get_options())
            if (option->nonpositional()) found.push_back(option);
    }
    return found;
}

const CLI::Option* findOption(const CLI::App* app, const std::string& name) {
    for (const CLI::Option* option : reachableOptions(app))
        if (option->check_name(name)) return option;
    return nullptr;
}

// Unnamed subcommands, which CLI11 uses for option groups, are never matched by a typed word.
const CLI::App* findCommand(const CLI::App* app, const std::string& name) {
    for (const CLI::App* command : app->get_subcommands({}))
        if (!command->get_name().empty() && command->check_name(name)) return command;
    return nullptr;
}

std::vector<const CLI::Option*> arguments(const CLI::App* app) {
    return app->get_options([](const CLI::Option* option) { return isArgument(option); });
}

// The members of an IsMember check, as CLI11 shows them: "INT:{18,20,24}".
std::vector<std::string> members(const std::string& typeName) {
    // Only the last pair of braces counts. Example: "INT:{18,20,24}" has open 4 and close 13;
    // commas and the closing brace each end an item, which gives 18, 20 and 24. Empty items are
    // dropped, so "{}" gives none, and spaces are kept as typed.
    const size_t open = typeName.rfind('{');
    const size_t close = typeName.rfind('}');
    std::vector<std::string> out;
    if (open == std::string::npos || close == std::string::npos || close < open) return out;
    std::string item;
    for (size_t i = open + 1; i <= close; ++i) {
        if (i == close || typeName[i] == ',') {
            if (!item.empty()) out.push_back(item);
            item.clear();
        } else {
            item += typeName[i];
        }
    }
    return out;
}

Completion filtered(Completion completion, const std::string& typed) {
    auto& words = completion.words;
    words.erase(std::remove_if(words.begin(), words.end(),
                               [&](const std::string& w) {
                                   // A word containing a newline would break the
                                   // one-reply-per-line output of completionRequest, so it is
                                   // dropped with the non-matches.
                                   return !startsWith(w, typed) ||
                                          w.find('\n') != std::string::npos;
                               }),
                words.end());
    // std::unique removes only adjacent duplicates, so the sort must come first.
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return completion;
}

Completion valuesOf(const CLI::Option* option, const std::vector<std::string>& path,
                    const std::string& typed, const ValueSource& values) {
    // The name passed to ValueSource is the argument's own name, else "--" plus the first long
    // name, else "-" plus the first short name.
    const std::string name = isArgument(option)             ? option->get_name()
                             : option->get_lnames().empty() ? "-" + option->get_snames().front()
                                                            : "--" + option->get_lnames().front();
    // A value source that answers overrides both the IsMember list and the file/folder guess.
    if (values)
        if (auto given = values(path, name, typed)) return filtered(std::move(*given), typed);
    const std::string type = option->get_type_name();
    Completion out;
    out.words = members(type);
    if (out.words.empty()) {
        const std::string what = name + " " + type;
        if (what.find("FILE") != std::string::npos) out.kind = Kind::Files;
        // DIR is checked after FILE, so a name or type that contains both asks for folders.
        if (what.find("DIR") != std::string::npos) out.kind = Kind::Folders;
    }
    return filtered(std::move(out), typed);
}

Completion optionNames(const CLI::App* app, const std::string& typed) {
    Completion out;
    for (const CLI::Option* option : reachableOptions(app)) {
        if (!visible(option)) continue;
        // Short names are offered only for an option with no long name.
        for (const auto& name : option->get_lnames()) out.words.push_back("--" + name);
        if (option->get_lnames().empty())
            for (const auto& name : option->get_snames()) out.words.push_back("-" + name);
    }
    return filtered(std::move(out), typed);
}

// The simulated JIG's options a technician reaches for first; --help-sim
// has the rest.
constexpr const char* kSimOptions[] = {
    "jig3",          "jig3-old",   "jig2",        "jig2=V41", "jig2=V42", "jig2=ITE",
    "jig2=NPCE",     "silent",     "noopen",      "boot",     "state=",   "speed=real",
    "speed=instant", "reset=auto", "reset=never", "wirelog=", "id=",
};

// Inside single quotes nothing can be escaped, so a quote closes, is escaped and reopens: it's
// becomes 'it'\''s'. Inside double quotes only ", \, $ and ` take a backslash.
std::string quotedFor(char quote, const std::string& text) {
    std::string out(1, quote);
    for (const char c : text) {
        if (quote == '\'' && c == '\'')
            out += "'\\''";
        else if (quote == '"' && (c == '"' || c == '\\' || c == '$' || c == '`'))
            out += std::string("\\") + c;
        else
            out += c;
    }
    return out + quote;
}

std::string escapedForBash(const std::string& text) {
    static const std::string special = " \t'\"\\$`!*?[](){}<>|&;#~";
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // '~' and '#' only mean something at a word's start.
        if (special.find(c) != std::string::npos && !((c == '~' || c == '#') && i > 0)) out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

// The last word is the one under the cursor; only the words before it are walked to find the
// current subcommand, its name path and how many positionals are filled. A word after a
// value-taking option without "=" is skipped as that option's value. "--" makes every later word
// an argument. Unknown dashed words are skipped. Entering a subcommand restarts the positional
// count.
Completion complete(const CLI::App& app, const std::vector<std::string>& words,
                    const ValueSource& values) {
    const CLI::App* current = &app;
    std::vector<std::string> path;
    size_t argumentsGiven = 0;
    bool argumentsOnly = false;
    const CLI::Option* awaiting = nullptr;  // an option whose value comes next
    // With no words nothing is walked, and an empty word is completed.
    const size_t last = words.empty() ? 0 : words.size() - 1;
    for (size_t i = 0; i < last; ++i) {
        const std::string& word = words[i];
        if (awaiting) {
            awaiting = nullptr;
            continue;
        }
        if (!argumentsOnly && word == "--") {
            argumentsOnly = true;
            continue;
        }
        if (!argumentsOnly && word.size() > 1 && word[0] == '-') {
            const size_t equals = word.find('=');
            const CLI::Option* option = findOption(current, word.substr(0, equals));
            if (option && takesValue(option) && equals == std::string::npos) awaiting = option;
            continue;
        }
        if (const CLI::App* command = argumentsOnly ? nullptr : findCommand(current, word)) {
            current = command;
            path.push_back(command->get_name());
            argumentsGiven = 0;
            continue;
        }
        ++argumentsGiven;
    }

    const std::string typed = words.empty() ? std::string() : words.back();
    if (awaiting) return valuesOf(awaiting, path, typed, values);
    // Only a long option with "=" is split. For "--opt=ab", the values matching "ab" come back
    // with "--opt=" put in front of each, so the shell replaces the whole word.
    if (!argumentsOnly && startsWith(typed, "--") && typed.find('=') != std::string::npos) {
        const size_t equals = typed.find('=');
        const CLI::Option* option = findOption(current, typed.substr(0, equals));
        if (!option || !takesValue(option)) return {};
        Completion out = valuesOf(option, path, typed.substr(equals + 1), values);
        for (auto& word : out.words) word = typed.substr(0, equals + 1) + word;
        return out;
    }
    if (!argumentsOnly && startsWith(typed, "-")) return optionNames(current, typed);

    Completion out;
    if (!argumentsOnly)
        for (const CLI::App* command : current->get_subcommands({}))
            if (!command->get_group().empty() && !command->get_name().empty())
                out.words.push_back(command->get_name());
    const auto args = arguments(current);
    if (argumentsGiven < args.size()) {
        Completion argument = valuesOf(args[argumentsGiven], path, typed, values);
        // A file or folder argument is dropped when subcommands are on offer, and the commands are
        // returned alone. A word-list argument is merged with them.
        if (out.words.empty() || argument.kind == Kind::Words) {
            argument.words.insert(argument.words.end(), out.words.begin(), out.words.end());
            return filtered(std::move(argument), typed);
        }
    }
    // Nothing else can come here: the options are what is left.
    if (out.words.empty() && !argumentsOnly) return optionNames(current, typed);
    return filtered(std::move(out), typed);
}

Completion portValues(const std::string& typed) {
    Completion out;
    if (startsWith(typed, "serial:")) {
        for (const auto& node : listJigSerialNodes()) out.words.push_back("serial:" + node);
        // If more than "serial:" is typed and no node matches, the shell is asked to complete file
        // names instead.
        if (typed.size() > 7 &&
            std::none_of(out.words.begin(), out.words.end(),
                         [&](const std::string& w) { return startsWith(w, typed); }))
            return Completion{Kind::Files, {}};
        return out;
    }
    if (startsWith(typed, "sim:")) {
        // Options are separated by commas: complete the last one.
        const std::string before =
            typed.substr(0, typed.rfind(',') == std::string::npos ? 4 : typed.rfind(',') + 1);
        for (const char* option : kSimOptions) out.words.push_back(before + option);
        return out;
    }
    out.words = {"ftdi", "ftdi:", "serial:", "d2xx", "d2xx:", "sim", "sim:"};
    return out;
}

ShellWords splitShellLine(const std::string& line) {
    ShellWords out;
    std::string word, raw;
    bool inWord = false;
    char quote = '\0';
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (!quote && (c == ' ' || c == '\t' || c == '\n')) {
            if (inWord) out.words.push_back(word);
            word.clear();
            raw.clear();
            inWord = false;
            continue;
        }
        // Set before quotes are handled, so a word of just '' still counts as a word.
        inWord = true;
        raw += c;
        if (quote == '\'') {
            if (c == '\'')
                quote = '\0';
            else
                word += c;
        } else if (c == '\\' && i + 1 < line.size() &&
                   (!quote || std::string("$`\"\\\n").find(line[i + 1]) != std::string::npos)) {
            raw += line[++i];
            word += line[i];
        } else if (c == '\\' && i + 1 == line.size() && !quote) {
            // A backslash at the cursor escapes what is still to come.
        } else if (c == quote) {
            quote = '\0';
        } else if (!quote && (c == '\'' || c == '"')) {
            quote = c;
        } else {
            word += c;
        }
    }
    // The last word is always pushed, even when empty, so a trailing space completes a new, empty
    // word. lastQuote is a quote still open at the end.
    out.words.push_back(word);
    out.lastRaw = raw;
    out.lastQuote = quote;
    return out;
}

// bash splits the word at the cursor at characters such as ':' and '=' and replaces only its own
// token. Example: for "--port=sim:si" with token "si", kept is "--port=sim:", and a candidate
// "--port=sim:silent" is answered with "silent".
std::vector<std::string> bashReplies(const ShellWords& line, const std::string& token,
                                     const std::vector<std::string>& candidates) {
    // What bash keeps of the word before its own token, taken off each candidate.
    std::string keptRaw;
    if (line.lastRaw.size() >= token.size() &&
        line.lastRaw.compare(line.lastRaw.size() - token.size(), token.size(), token) == 0)
        keptRaw = line.lastRaw.substr(0, line.lastRaw.size() - token.size());
    const std::string kept = keptRaw.empty() ? std::string() : splitShellLine(keptRaw).words.back();
    // When the quote opened inside bash's token itself, the reply must reopen it. A quote opened
    // before the token is left to bash, so the text is given bare.
    const bool quotedToken = line.lastQuote && keptRaw.empty();

    std::vector<std::string> replies;
    for (const auto& candidate : candidates) {
        if (!startsWith(candidate, kept)) continue;
        const std::string rest = candidate.substr(kept.size());
        if (quotedToken)
            replies.push_back(quotedFor(line.lastQuote, rest));
        else if (line.lastQuote)
            replies.push_back(rest);
        else
            replies.push_back(escapedForBash(rest));
    }
    return replies;
}

// nullopt means this is not a completion request, so the caller goes on. 2 means a malformed one.
// bash passes exactly "--complete bash LINE TOKEN", and zsh passes the words after "zsh".
std::optional<int> completionRequest(const CLI::App& app, const std::vector<std::string>& args,
                                     const ValueSource& values, std::FILE* out) {
    if (args.empty() || args[0] != "--complete") return std::nullopt;
    const bool bash = args.size() == 4 && args[1] == "bash";
    const bool zsh = args.size() >= 2 && args[1] == "zsh";
    if (!bash && !zsh) return 2;

    ShellWords line;
    std::vector<std::string> words;
    if (bash) {
        line = splitShellLine(args[2]);
        // The program's own name is not completed.
        if (line.words.size() < 2) return 0;
        words.assign(line.words.begin() + 1, line.words.end());
    } else {
        words.assign(args.begin() + 2, args.end());
        if (words.empty()) words.push_back("");
    }
    const Completion completion = complete(app, words, values);
    const char* kind = completion.kind == Kind::Files     ? "files"
                       : completion.kind == Kind::Folders ? "dirs"
                                                          : "words";
    // The first line tells the shell script how to complete (files, folders or words). One reply
    // per line follows.
    std::fprintf(out, "%s\n", kind);
    const auto replies = bash ? bashReplies(line, args[3], completion.words) : completion.words;
    for (const auto& reply : replies) std::fprintf(out, "%s\n", reply.c_str());
    return 0;
}

}  // namespace zjig::frontend
