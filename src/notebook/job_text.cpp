// SPDX-License-Identifier: GPL-3.0-or-later
#include "notebook/job_text.h"

#include <algorithm>
#include <cstdio>

namespace zjig::notebook {

namespace {

std::string sizeText(const std::optional<ContentRecord>& content) {
    return content ? std::to_string(content->size) : std::string();
}
std::string shaText(const std::optional<ContentRecord>& content) {
    return content ? content->sha256 : std::string();
}

std::string jsonString(const std::string& text) { return "\"" + jsonEscaped(text) + "\""; }

std::string jsonContent(const std::optional<ContentRecord>& content) {
    if (!content) return "null";
    return "{\"size\":" + std::to_string(content->size) +
           ",\"sha256\":" + jsonString(content->sha256) + "}";
}

}  // namespace

std::string jsonEscaped(const std::string& text) {
    const auto needsEscape = [](char c) {
        return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    };
    // When nothing needs escaping, the text is returned as it is and no copy is built.
    if (std::none_of(text.begin(), text.end(), needsEscape)) return text;
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string htmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                // Control characters other than tab become spaces. A newline in a reason therefore
                // stays on one line of the cell instead of breaking the markup.
                out += static_cast<unsigned char>(c) < 0x20 && c != '\t' ? ' ' : c;
        }
    }
    return out;
}

std::string csvField(const std::string& text) {
    // A spreadsheet takes a leading = + - @ as a formula: such a label is
    // kept as text by a leading apostrophe.
    std::string value = text;
    if (!value.empty() &&
        (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@'))
        value = "'" + value;
    // Only a field with a comma, a quote or a line break is quoted. Inside the quotes each quote
    // is doubled, so a"b becomes "a""b".
    if (value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = "\"";
    for (const char c : value) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string listingHeader() {
    return "JOB  STARTED (UTC)  MODE OPERATION  BOARD  OUTCOME  SHA-256  FILE";
}

std::string listingLine(const NotebookJob& job) {
    // Only the first 12 hex characters of the hash are shown, to keep a listing line short. A dash
    // stands in for a missing hash, board or file, so that every column has some text.
    const std::string sha = job.content ? job.content->sha256.substr(0, 12) : std::string("-");
    return std::to_string(job.id) + "  " + job.started + "  " + job.mode + " " + job.operation +
           "  " + (job.board.empty() ? "-" : job.board) + "  " + job.outcome + "  " + sha + "  " +
           (job.file.empty() ? "-" : job.file);
}

std::string jobJson(const NotebookJob& job) {
    // Appended in place: a listing of 100 000 jobs makes this 100 000 times.
    std::string out;
    out.reserve(512);
    // Each helper writes its own leading comma. The object opens with the id, so every later key
    // follows a comma and none trails.
    const auto text = [&out](const char* key, const std::string& value) {
        out += ",\"";
        out += key;
        out += "\":\"";
        out += jsonEscaped(value);
        out += '"';
    };
    // A missing content record is written as JSON null, not as an empty object. A reader can
    // therefore tell "no content" apart from a zero-size one.
    const auto content = [&out](const char* key, const std::optional<ContentRecord>& value) {
        out += ",\"";
        out += key;
        out += "\":";
        out += jsonContent(value);
    };
    out += "{\"id\":";
    out += std::to_string(job.id);
    text("operation", job.operation);
    text("mode", job.mode);
    text("board", job.board);
    text("chip_id", job.chipId);
    text("file", job.file);
    content("content", job.content);
    content("chip_before", job.chipBefore);
    text("comparison", job.comparison);
    text("outcome", job.outcome);
    text("step", job.step);
    text("reason", job.reason);
    text("started", job.started);
    text("ended", job.ended);
    text("version", job.version);
    text("port_kind", job.portKind);
    out += '}';
    return out;
}

std::string csvHeader() {
    return "id,started,ended,mode,operation,board,chip_id,file,size,sha256,before_size,"
           "before_sha256,comparison,outcome,step,reason,version,port_kind";
}

std::string csvRow(const NotebookJob& job) {
    // The order here must match csvHeader column for column, 18 fields in all. Missing content
    // gives empty size and hash cells.
    const std::string fields[] = {std::to_string(job.id),
                                  job.started,
                                  job.ended,
                                  job.mode,
                                  job.operation,
                                  job.board,
                                  job.chipId,
                                  job.file,
                                  sizeText(job.content),
                                  shaText(job.content),
                                  sizeText(job.chipBefore),
                                  shaText(job.chipBefore),
                                  job.comparison,
                                  job.outcome,
                                  job.step,
                                  job.reason,
                                  job.version,
                                  job.portKind};
    std::string row;
    // The comma goes before every field but the first. This relies on the first field, the id,
    // never being empty text.
    for (const auto& field : fields) row += (row.empty() ? "" : ",") + csvField(field);
    return row;
}

std::vector<std::string> jobDetails(const NotebookJob& job) {
    std::vector<std::string> lines = {
        "job: " + std::to_string(job.id),
        "operation: " + job.mode + " " + job.operation,
        "board: " + job.board,
        "chip ID: " + job.chipId,
        "file: " + job.file,
        "size: " + sizeText(job.content),
        "SHA-256: " + shaText(job.content),
    };
    // The chip-before lines appear only when that record exists. Step and reason are added only
    // when they are not empty.
    if (job.chipBefore) {
        lines.push_back("chip before, size: " + sizeText(job.chipBefore));
        lines.push_back("chip before, SHA-256: " + shaText(job.chipBefore));
    }
    lines.push_back("comparison: " + job.comparison);
    lines.push_back("outcome: " + job.outcome);
    if (!job.step.empty()) lines.push_back("step: " + job.step);
    if (!job.reason.empty()) lines.push_back("reason: " + job.reason);
    lines.push_back("started: " + job.started);
    lines.push_back("ended: " + job.ended);
    lines.push_back("program: " + job.version);
    lines.push_back("port: " + job.portKind);
    return lines;
}

namespace {

void row(std::string& page, const std::string& name, const std::string& value,
         const char* cls = nullptr) {
    // Both the name and the value are escaped. The class attribute is added only when one is
    // given.
    page += "<tr><th>" + htmlEscaped(name) + "</th><td" +
            (cls ? std::string(" class=\"") + cls + "\"" : std::string()) + ">" +
            htmlEscaped(value) + "</td></tr>\n";
}

// The archive note is added only when the caller says the image is kept.
std::string contentText(const std::optional<ContentRecord>& content, bool archived) {
    if (!content) return "-";
    return std::to_string(content->size) + " bytes, SHA-256 " + content->sha256 +
           (archived ? " (kept in the archive)" : "");
}

}  // namespace

std::string jobReportHtml(const NotebookJob& job, bool contentArchived, bool beforeArchived) {
    const std::string title = "Job " + std::to_string(job.id) +
                              (job.board.empty() ? std::string() : " — board " + job.board);
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
        htmlEscaped(title) +
        "</title>\n<style>\n"
        "body { font-family: sans-serif; margin: 2em; color: #222; }\n"
        "table { border-collapse: collapse; }\n"
        "th, td { text-align: left; padding: 0.3em 0.8em; border-bottom: 1px solid #ccc; "
        "vertical-align: top; }\n"
        "td { font-family: monospace; word-break: break-all; }\n"
        ".succeeded { color: #11661a; font-weight: bold; }\n"
        ".failed, .stopped, .refused { color: #a01010; font-weight: bold; }\n"
        "</style>\n</head>\n<body>\n<h1>" +
        htmlEscaped(title) + "</h1>\n<table>\n";
    row(page, "Board", job.board.empty() ? "-" : job.board);
    row(page, "Operation", job.mode + " " + job.operation);
    row(page, "Chip ID", job.chipId.empty() ? "-" : job.chipId);
    row(page, "File", job.file.empty() ? "-" : job.file);
    // The content row is labelled Written or Read, depending on the job's kind.
    row(page, job.isWrite() ? "Written" : "Read", contentText(job.content, contentArchived));
    if (job.chipBefore) row(page, "Chip before", contentText(job.chipBefore, beforeArchived));
    // A comparison of "none" is left out of the report rather than shown.
    if (job.comparison != "none") row(page, "Comparison", job.comparison);
    // Any outcome other than "succeeded" gets the failed class, so it is shown in the red style.
    const std::string outcomeCls = job.outcome == "succeeded" ? "succeeded" : "failed";
    row(page, "Outcome", job.outcome, outcomeCls.c_str());
    if (!job.step.empty()) row(page, "Step", job.step);
    if (!job.reason.empty()) row(page, "Reason", job.reason);
    row(page, "Started (UTC)", job.started);
    row(page, "Ended (UTC)", job.ended);
    row(page, "Program", "Zentravox JIG " + job.version + ", port " + job.portKind);
    page += "</table>\n</body>\n</html>\n";
    return page;
}

}  // namespace zjig::notebook
