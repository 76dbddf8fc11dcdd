// SPDX-License-Identifier: GPL-3.0-or-later
// zjig inspect FILE [--mode MODE] [--json] [--fail-on-warning]: the check
// every read and every write makes of its data, for a file on disk: its size
// and SHA-256 as an "info:" line, and a "warning:" line for each sign of a
// dump that went wrong (blank, all 00h, one short pattern, two equal halves,
// not the chip's size). Then what the file is: the family found (or
// "unknown"), where, the decoded fields, each check with pass or fail, and a
// one-line verdict, on standard output (one JSON object with --json). A check
// that fails, or content that belongs to another chip than MODE's, is one
// more warning. No JIG is opened.
#include <CLI/CLI.hpp>

#include "base/display_text.h"
#include "base/dump_check.h"
#include "base/files.h"
#include "base/image_recognition.h"
#include "base/modes.h"
#include "cli/runtime.h"

namespace zjig::cli {

namespace {

struct InspectRequest {
    std::string file;
    std::string mode;
    bool json = false;
    bool failOnWarning = false;
};

// The report is the command's memo: its lines on standard output.
constexpr const char* kInspectMemo = "Inspect_memo";

std::string jsonText(const std::string& text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            static const char* digits = "0123456789abcdef";
            out += "\\u00";
            out += digits[c >> 4];
            out += digits[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string jsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out + "]";
}

std::string contentJson(const ImageContent& c) {
    std::vector<std::string> fields, checks, notes, marks, contained;
    for (const ContentField& f : c.fields)
        fields.push_back("{\"name\":" + jsonText(f.name) + ",\"value\":" + jsonText(f.value) + "}");
    for (const ContentCheck& k : c.checks)
        checks.push_back("{\"check\":" + jsonText(k.what) +
                         ",\"result\":" + jsonText(outcomeText(k.outcome)) +
                         ",\"detail\":" + jsonText(k.detail) + "}");
    for (const std::string& n : c.notes) notes.push_back(jsonText(n));
    for (const ContentMark& m : c.marks)
        marks.push_back("{\"offset\":" + std::to_string(m.offset) + ",\"length\":" +
                        std::to_string(m.length) + ",\"what\":" + jsonText(m.what) + "}");
    for (const ImageContent& inner : c.contained) contained.push_back(contentJson(inner));
    return "{\"family\":" + jsonText(familyId(c.family)) + ",\"name\":" + jsonText(c.name) +
           ",\"where\":" + jsonText(c.where) + ",\"weak\":" + (c.weak ? "true" : "false") +
           ",\"fields\":" + jsonList(fields) + ",\"checks\":" + jsonList(checks) +
           ",\"notes\":" + jsonList(notes) + ",\"marks\":" + jsonList(marks) +
           ",\"contained\":" + jsonList(contained) + ",\"verdict\":" + jsonText(c.verdict()) + "}";
}

// "family: ITE", "field: host bus: eSPI (A4h)", "check: pass: ...": one
// fact a line; a container's EC image follows with "ec image " before each.
void contentLines(const ImageContent& c, const std::string& prefix,
                  std::vector<std::string>& lines) {
    lines.push_back(prefix + "family: " + (c.name.empty() ? familyId(c.family) : c.name) +
                    (c.weak ? " (weak hints only)" : ""));
    if (!c.where.empty()) lines.push_back(prefix + "where: " + c.where);
    for (const ContentField& f : c.fields)
        lines.push_back(prefix + "field: " + f.name + ": " + f.value);
    for (const ContentCheck& k : c.checks)
        lines.push_back(prefix + "check: " + outcomeText(k.outcome) + ": " + k.what +
                        (k.detail.empty() ? "" : " (" + k.detail + ")"));
    for (const std::string& n : c.notes) lines.push_back(prefix + "note: " + n);
    for (const ImageContent& inner : c.contained) contentLines(inner, "ec image ", lines);
}

// The warnings the content gives: each check that fails (in a container's
// EC image too), and content that is another chip's.
void contentWarnings(const ImageContent& c, std::vector<std::string>& out) {
    for (const ContentCheck& k : c.checks)
        if (k.outcome == CheckOutcome::Fail)
            out.push_back(c.name + ": " + k.what + " fails" +
                          (k.detail.empty() ? "" : " (" + k.detail + ")"));
    for (const ImageContent& inner : c.contained) contentWarnings(inner, out);
}

// The modes with a memory to compare sizes with, by their zjig command.
std::vector<std::string> modesWithChip() {
    std::vector<std::string> names;
    for (const ModeDescriptor& mode : kModes)
        if (mode.chipBytes != 0) names.push_back(mode.command);
    return names;
}

int runInspect(Runtime& rt, const InspectRequest& request) {
    const ModeDescriptor* chosen = nullptr;
    for (const ModeDescriptor& mode : kModes)
        if (mode.chipBytes != 0 && request.mode == mode.command) chosen = &mode;
    DumpCheck check;
    if (const std::string problem =
            checkDumpFile(request.file, chosen ? chosen->chipBytes : 0, DumpSource::File, check);
        !problem.empty()) {
        rt.port->printError("inspect: " + problem);
        return kExitFailed;
    }
    std::fprintf(rt.err, "info: %s: %s\n", displayText(request.file).c_str(),
                 check.summary().c_str());
    for (const std::string& warning : check.warnings)
        std::fprintf(rt.err, "warning: %s\n", displayText(warning).c_str());

    LoadedFile loaded;
    ImageContent content;
    std::vector<std::string> notes;
    if (check.size > kMaxCheckedBytes ||
        !readRegularFile(request.file, kMaxCheckedBytes, loaded).empty()) {
        notes.push_back("the content was not looked at: the file is larger than " +
                        std::to_string(kMaxCheckedBytes >> 20) + " MB or could not be read again");
    } else {
        content = recogniseImage(loaded.bytes);
    }
    std::vector<std::string> warnings;
    contentWarnings(content, warnings);
    if (chosen) {
        if (const std::string other = modeMismatch(content, chosen->id, chosen->command);
            !other.empty())
            warnings.push_back(other);
        if ((chosen->id == "npce" || chosen->id == "nuvoton_jtag_form") &&
            content.family == ImageFamily::Unknown)
            notes.push_back(
                "older Nuvoton NPCE parts have no published header: an unknown "
                "layout is what their images show");
    }
    for (const std::string& warning : warnings)
        std::fprintf(rt.err, "warning: %s\n", displayText(warning).c_str());

    rt.port->printMemo(kInspectMemo);
    if (request.json) {
        std::vector<std::string> allWarnings, noteTexts;
        for (const std::string& w : check.warnings) allWarnings.push_back(jsonText(w));
        for (const std::string& w : warnings) allWarnings.push_back(jsonText(w));
        for (const std::string& n : notes) noteTexts.push_back(jsonText(n));
        rt.port->appendLine(kInspectMemo, "{\"file\":" + jsonText(displayText(request.file)) +
                                              ",\"size\":" + std::to_string(check.size) +
                                              ",\"sha256\":" + jsonText(check.sha256) +
                                              ",\"warnings\":" + jsonList(allWarnings) +
                                              ",\"notes\":" + jsonList(noteTexts) +
                                              ",\"content\":" + contentJson(content) + "}");
    } else {
        std::vector<std::string> lines;
        contentLines(content, "", lines);
        for (const std::string& n : notes) lines.push_back("note: " + n);
        lines.push_back("verdict: " + content.verdict());
        for (const std::string& line : lines) rt.port->appendLine(kInspectMemo, displayText(line));
    }

    const size_t warningCount = check.warnings.size() + warnings.size();
    if (request.failOnWarning && warningCount > 0) {
        const std::string& first =
            check.warnings.empty() ? warnings.front() : check.warnings.front();
        rt.port->printError("inspect: " + request.file + ": " + std::to_string(warningCount) +
                            (warningCount == 1 ? " warning" : " warnings") +
                            " and --fail-on-warning; the first: " + first);
        return kExitFailed;
    }
    return kExitOk;
}

}  // namespace

void addInspectCommand(CLI::App& app, Runtime& rt) {
    auto request = std::make_shared<InspectRequest>();
    auto* inspect = app.add_subcommand(
        "inspect",
        "Check a dump or an image on disk as every read and write does: its size and "
        "SHA-256, and the signs of a bad read (blank, all 00h, one pattern, equal halves, "
        "not the chip's size); then say what it is: the family found by its signature or "
        "header (ITE, Nuvoton NPCX, Microchip MEC, ENE hints, EDID, a vendor update "
        "container) or \"unknown\", where, the decoded fields, each check with pass or fail, "
        "and a one-line verdict on standard output; no JIG is opened");
    inspect->add_option("FILE", request->file, "The file to check")->required()->check(fileName());
    inspect
        ->add_option("--mode", request->mode,
                     "The mode whose chip FILE is for: its size, and a warning when the "
                     "content is another chip's")
        ->check(CLI::IsMember(modesWithChip()));
    inspect->add_flag("--json", request->json,
                      "The report as one JSON object on standard output (file, size, sha256, "
                      "warnings, notes, content: family, where, fields, checks, marks, verdict)");
    inspect->add_flag("--fail-on-warning", request->failOnWarning,
                      "Exit 1 with an error line when there is any warning (a bad-read sign, a "
                      "check that fails, content for another chip)");
    inspect->callback(
        [&rt, request] { rt.action = [&rt, request] { return runInspect(rt, *request); }; });
}

}  // namespace zjig::cli
