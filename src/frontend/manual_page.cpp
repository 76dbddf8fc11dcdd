// SPDX-License-Identifier: GPL-3.0-or-later
#include "frontend/manual_page.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <sstream>

#include "frontend/options.h"
#include "platform/platform.h"
#include "sim/sim_jig.h"

namespace zjig::frontend {

namespace {

// CLI11's expanded help of a subcommand lists the commands below it by name
// only; this one expands them too, however deep.
class ExpandingFormatter : public CLI::Formatter {
  public:
    // Asking make_subcommands for All mode makes CLI11 expand each subcommand through this same
    // override, since subcommands carry a copy of the formatter, so the expansion repeats at every
    // level instead of stopping after one.
    std::string make_expanded(const CLI::App* sub) const override {
        std::stringstream out;
        out << sub->get_display_name(true) << "\n";
        out << make_description(sub);
        out << make_positionals(sub);
        out << make_groups(sub, CLI::AppFormatMode::Sub);
        out << make_subcommands(sub, CLI::AppFormatMode::All);
        // Blank lines become single line breaks, and the final newline is cut so that the
        // indenting replace below leaves no trailing two-space line; the newline is added back
        // after it.
        std::string text = CLI::detail::find_and_replace(out.str(), "\n\n", "\n");
        text = text.substr(0, text.size() - 1);
        // Everything below the name one level in.
        return CLI::detail::find_and_replace(text, "\n", "\n  ") + "\n";
    }
};

// A CLI11 option or command with an empty group is hidden, and everything hidden is left out of
// the page and the command titles.
bool visible(const CLI::Option* option) { return !option->get_group().empty(); }
bool visible(const CLI::App* command) { return !command->get_group().empty(); }

std::vector<const CLI::App*> visibleCommands(const CLI::App& app) {
    return app.get_subcommands([](const CLI::App* sub) { return visible(sub); });
}

// "-h, --help", "--port".
std::string optionNames(const CLI::Option* option) {
    // Short names come first with one dash, then long names with two: snames {"h"} and lnames
    // {"help"} give "-h, --help".
    std::string names;
    for (const auto& s : option->get_snames()) names += (names.empty() ? "-" : ", -") + s;
    for (const auto& l : option->get_lnames()) names += (names.empty() ? "--" : ", --") + l;
    return names;
}

// A flag expects no value.
bool takesValue(const CLI::Option* option) { return option->get_expected_max() != 0; }

// The .TP entry of one option or argument.
std::string optionEntry(const CLI::Option* option) {
    // A purely positional argument is shown in italics by its name. Anything else shows its names
    // in bold, then, if it takes a value, its type name in italics, and "..." when it takes more
    // than one item: "\fB\-\-port\fR \fIDEVICE\fR".
    std::string out = ".TP\n";
    if (option->get_positional() && !option->nonpositional()) {
        out += "\\fI" + roffEscape(option->get_name()) + "\\fR";
    } else {
        out += "\\fB" + roffEscape(optionNames(option)) + "\\fR";
        if (takesValue(option)) {
            out += " \\fI" + roffEscape(option->get_type_name()) + "\\fR";
            if (option->get_items_expected_max() > 1) out += " ...";
        }
    }
    out += "\n" + roffEscape(option->get_description());
    std::string notes;
    // Notes are joined with "; " and escaped once as a whole, so a required option with default 5
    // ends in " (required; default: 5)".
    auto note = [&notes](const std::string& text) { notes += (notes.empty() ? "" : "; ") + text; };
    if (option->get_required()) note("required");
    if (!option->get_default_str().empty()) note("default: " + option->get_default_str());
    // get_name(false, true) gives every name of the other option, so the note reads like "needs
    // --notebook".
    for (const CLI::Option* other : option->get_needs())
        note("needs " + other->get_name(false, true));
    for (const CLI::Option* other : option->get_excludes())
        note("not with " + other->get_name(false, true));
    if (!notes.empty()) out += " (" + roffEscape(notes) + ")";
    return out + "\n";
}

std::vector<const CLI::Option*> arguments(const CLI::App& app) {
    return app.get_options([](const CLI::Option* option) {
        return option->get_positional() && !option->nonpositional() && visible(option);
    });
}

// A command's options; the help flags every command has are said once, at
// the program's own options (`withHelp`).
std::vector<const CLI::Option*> options(const CLI::App& app, bool withHelp) {
    // The help flags are compared by pointer, because each command has its own; with withHelp
    // false, every command's -h and --help-all are left out.
    const CLI::Option* help = app.get_help_ptr();
    const CLI::Option* helpAll = app.get_help_all_ptr();
    return app.get_options([&](const CLI::Option* option) {
        return option->nonpositional() && visible(option) &&
               (withHelp || (option != help && option != helpAll));
    });
}

// Depth-first: each visible command gets a .SS title made from the full path ("zjig ene", then
// "zjig ene read"). The title lists required arguments plainly, optional ones in brackets, then
// [OPTIONS] and COMMAND when present. Its .TP entries follow, and then its own subcommands.
void describeCommands(const CLI::App& app, const std::string& path, std::string& out) {
    for (const CLI::App* command : visibleCommands(app)) {
        const std::string name = path + " " + command->get_name();
        std::string title = "\\fB" + roffEscape(name) + "\\fR";
        for (const CLI::Option* argument : arguments(*command)) {
            const std::string shown = "\\fI" + roffEscape(argument->get_name()) + "\\fR";
            title += " " + (argument->get_required() ? shown : "[" + shown + "]");
        }
        if (!options(*command, false).empty()) title += " [\\fIOPTIONS\\fR]";
        if (!visibleCommands(*command).empty()) title += " \\fICOMMAND\\fR";
        out += ".SS " + title + "\n";
        out += roffEscape(command->get_description()) + "\n";
        for (const CLI::Option* argument : arguments(*command)) out += optionEntry(argument);
        for (const CLI::Option* option : options(*command, false)) out += optionEntry(option);
        describeCommands(*command, name, out);
    }
}

// Searching resumes after the inserted value, so a value that contains the marker is not replaced
// again and the loop ends.
std::string replaced(std::string text, const std::string& marker, const std::string& value) {
    for (size_t at = text.find(marker); at != std::string::npos;
         at = text.find(marker, at + value.size()))
        text.replace(at, marker.size(), value);
    return text;
}

// The text of a roff paragraph or of a line-kept block ends with one newline.
std::string withoutFinalNewline(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

}  // namespace

void useExpandingHelp(CLI::App& app) { app.formatter(std::make_shared<ExpandingFormatter>()); }

// CLI11 reports help requests as errors named CallForHelp and CallForAllHelp. --help-all always
// gets the expanded text. --help gets it only when `app` has subcommands; for anything else the
// result is empty.
std::optional<std::string> fullHelp(const CLI::App& app, const CLI::Error& error) {
    const std::string kind = error.get_name();
    if (kind == "CallForAllHelp") return app.help("", CLI::AppFormatMode::All);
    if (kind == "CallForHelp" && !app.get_subcommands().empty())
        return app.help("", CLI::AppFormatMode::All);
    return std::nullopt;
}

std::string roffEscape(std::string_view text) {
    std::string out;
    // lineStart is true at the start and after each newline. A '.' or '\'' there is prefixed with
    // \& so roff takes the line as text, not as a request: "-.x\n.y" becomes "\-.x\n\&.y".
    bool lineStart = true;
    for (const char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        lineStart = c == '\n';
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

std::string manualPage(const CLI::App& app, const std::string& page, const std::string& date) {
    std::string ownOptions;
    for (const CLI::Option* option : options(app, true)) ownOptions += optionEntry(option);
    std::string commands;
    describeCommands(app, app.get_name(), commands);
    // The simulated JIG's help goes in a .nf/.fi no-fill block so its line layout is kept.
    // Trailing newlines are stripped so that .fi follows its last line directly.
    const std::string simHelp =
        ".nf\n" + roffEscape(withoutFinalNewline(sim::helpText())) + "\n.fi";

    std::string out = replaced(page, "@DATE@", date);
    out = replaced(out, "@VERSION@", programVersion());
    out = replaced(out, "@OPTIONS@", withoutFinalNewline(ownOptions));
    out = replaced(out, "@COMMANDS@", withoutFinalNewline(commands));
    out = replaced(out, "@SIM_HELP@", simHelp);
    return out;
}

std::optional<int> manualPageRequest(const CLI::App& app, const std::vector<std::string>& args,
                                     std::FILE* err) {
    // Anything not starting with exactly --manual-page returns nothing, so the caller goes on to
    // its normal parse.
    if (args.empty() || args[0] != "--manual-page") return std::nullopt;
    if (args.size() != 3) {
        std::fprintf(err, "error: usage: %s --manual-page TEMPLATE OUTPUT\n",
                     app.get_name().c_str());
        return 2;
    }
    // The value must be set, non-empty, wholly decimal digits and not negative. "1700000000x" is
    // refused because *end is left at 'x'. The !epoch test comes first, so `end` is never read
    // when it is still null.
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    char* end = nullptr;
    const long long seconds = epoch ? std::strtoll(epoch, &end, 10) : -1;
    if (!epoch || !*epoch || *end || seconds < 0) {
        std::fprintf(err, "error: SOURCE_DATE_EPOCH must give the release's date in seconds\n");
        return 2;
    }
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm utc{};
    char date[16];
    // The date is the UTC calendar date: 0 gives "1970-01-01". The ten characters and NUL fit in
    // the 16-byte buffer, and strftime returning 0 means failure.
    if (!platform::utcTime(when, utc) || !std::strftime(date, sizeof date, "%Y-%m-%d", &utc)) {
        std::fprintf(err, "error: SOURCE_DATE_EPOCH %s is no date\n", epoch);
        return 2;
    }

    std::ifstream in(args[1], std::ios::binary);
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reading to the end sets eofbit with failbit, which is accepted. A file that failed to open,
    // or a read that stopped early, sets failbit without eof and reports errno.
    if (!in.good() && !in.eof()) {
        std::fprintf(err, "error: %s: %s\n", args[1].c_str(), std::strerror(errno));
        return 1;
    }
    if (page.empty()) {
        std::fprintf(err, "error: %s: missing or empty\n", args[1].c_str());
        return 1;
    }
    // The page is written to OUTPUT.part and renamed only after a successful flush. A stream that
    // failed to open also fails the flush. The inner scope closes the file before the rename.
    const std::string part = args[2] + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << manualPage(app, page, date);
        if (!out.flush()) {
            std::fprintf(err, "error: cannot write %s\n", part.c_str());
            return 1;
        }
    }
    if (std::rename(part.c_str(), args[2].c_str()) != 0) {
        std::fprintf(err, "error: %s: %s\n", args[2].c_str(), std::strerror(errno));
        return 1;
    }
    return 0;
}

}  // namespace zjig::frontend
