// SPDX-License-Identifier: GPL-3.0-or-later
#include "notebook/journal.h"

#include <charconv>
#include <map>

#include "base/files.h"
#include "notebook/store.h"
#include "platform/platform.h"

namespace zjig::notebook {

namespace {

// Every journal line must start with this text, followed by a TAB or by nothing. A line such as
// "zjig-job 10\t..." is refused, because the character after the prefix is '0' and not a TAB.
constexpr std::string_view kLineStart = "zjig-job 1";
// Added to the journal's name when an import renames it, followed by a fresh uid. journalsToImport
// finds files left over from an import that did not finish by looking for the journal's name plus
// this text.
constexpr const char* kImporting = ".importing-";
// A journal only grows while the database cannot be written; this keeps a
// wrong file from taking the machine's memory.
constexpr size_t kMaxJournalBytes = size_t{64} << 20;

// A backslash is doubled, and any byte below 20h becomes "\x" plus two lower-case hex digits. A
// TAB (09h) is written as "\x09" and an LF as "\x0a", so a value never holds the characters that
// split fields and lines. All other bytes pass through unchanged, including those at 80h and
// above.
void addEscaped(std::string& out, std::string_view value) {
    static const char kHex[] = "0123456789abcdef";
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        } else {
            out += c;
        }
    }
}

// Accepts both letter cases and returns -1 for anything else. unescape relies on the -1; isUid
// adds its own check against upper case.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reverses addEscaped. Any backslash not followed by a second backslash, or by 'x' and two hex
// digits, makes the whole value invalid. For example, "a\x09b" decodes to a, TAB, b, while "a\q"
// or a lone trailing backslash returns false.
bool unescape(std::string_view text, std::string& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (i + 3 < text.size() && text[i + 1] == 'x' && hexDigit(text[i + 2]) >= 0 &&
                   hexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// The whole text must be consumed. "12" gives 12, but "12x", "", " 12", "-1" and any value beyond
// uint64_t fail: from_chars refuses the sign and reports the overflow.
bool parseCount(const std::string& text, uint64_t& out) {
    if (text.empty()) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

// Exactly 32 lower-case hex digits, the form newUid makes. Upper-case letters are refused here
// because hexDigit would accept them.
bool isUid(const std::string& text) {
    if (text.size() != 32) return false;
    for (const char c : text)
        if (hexDigit(c) < 0 || (c >= 'A' && c <= 'F')) return false;
    return true;
}

// Appends TAB, key, '=' and the escaped value. Keys are not escaped, so they must be literals
// without TAB, '=' or control bytes.
void addField(std::string& line, const char* key, const std::string& value) {
    line += '\t';
    line += key;
    line += '=';
    addEscaped(line, value);
}

// The content fields of a line: both or neither, a count and a SHA-256.
bool contentOf(std::map<std::string, std::string>& fields, const char* sizeKey, const char* shaKey,
               std::optional<ContentRecord>& out, std::string& why) {
    // A content record is written as both keys or neither. With neither key, `out` is left empty
    // and the line is still good.
    const bool hasSize = fields.count(sizeKey) != 0;
    const bool hasSha = fields.count(shaKey) != 0;
    if (!hasSize && !hasSha) return true;
    ContentRecord content;
    // Fails on a size without a hash or a hash without a size, on a size that is not a plain
    // decimal count, or on a hash that is not 64 lower-case hex digits.
    if (!hasSize || !hasSha || !parseCount(fields[sizeKey], content.size) ||
        !isSha256Text(fields[shaKey])) {
        // For example "a bad before_size or before_sha256". The caller returns this text as the
        // line's reason.
        why = std::string("a bad ") + sizeKey + " or " + shaKey;
        return false;
    }
    content.sha256 = fields[shaKey];
    out = content;
    return true;
}

}  // namespace

// For example, "bench.db" becomes "bench.db.journal".
std::string journalPath(const std::string& notebookPath) { return notebookPath + ".journal"; }

// The database id is not written; on import the uid is what lets a repeated line be ignored. The
// size and hash pairs appear only when the record is present, which is what contentOf reads back
// as "absent".
std::string journalLine(const NotebookJob& job) {
    std::string line(kLineStart);
    addField(line, "uid", job.uid);
    addField(line, "operation", job.operation);
    addField(line, "mode", job.mode);
    addField(line, "board", job.board);
    addField(line, "chip", job.chipId);
    addField(line, "file", job.file);
    if (job.content) {
        addField(line, "size", std::to_string(job.content->size));
        addField(line, "sha256", job.content->sha256);
    }
    if (job.chipBefore) {
        addField(line, "before_size", std::to_string(job.chipBefore->size));
        addField(line, "before_sha256", job.chipBefore->sha256);
    }
    addField(line, "comparison", job.comparison);
    addField(line, "outcome", job.outcome);
    addField(line, "step", job.step);
    addField(line, "reason", job.reason);
    addField(line, "started", job.started);
    addField(line, "ended", job.ended);
    addField(line, "version", job.version);
    addField(line, "port", job.portKind);
    line += '\n';
    return line;
}

// Splits the line after the prefix into TAB-led KEY=VALUE fields and unescapes each value. It then
// requires the six core keys, a valid uid and well-formed content pairs. Keys it does not use are
// parsed and then ignored.
std::optional<NotebookJob> parseJournalLine(std::string_view line, std::string& why) {
    if (line.substr(0, kLineStart.size()) != kLineStart ||
        (line.size() > kLineStart.size() && line[kLineStart.size()] != '\t')) {
        why = "not a job line";
        return std::nullopt;
    }
    std::map<std::string, std::string> fields;
    size_t from = kLineStart.size();
    while (from < line.size()) {
        // `from` sits on the TAB that ended the previous field, or on the one right after the
        // prefix. An empty field, as between two adjacent TABs, has no '=' and is refused.
        ++from;  // the TAB
        const size_t end = std::min(line.find('\t', from), line.size());
        const std::string_view field = line.substr(from, end - from);
        const size_t equals = field.find('=');
        std::string value;
        // An empty key is refused; an empty value is allowed.
        if (equals == std::string_view::npos || equals == 0 ||
            !unescape(field.substr(equals + 1), value)) {
            why = "a field that is no KEY=VALUE";
            return std::nullopt;
        }
        // A later program may add fields; this one keeps those it knows.
        if (!fields.emplace(std::string(field.substr(0, equals)), std::move(value)).second) {
            why = "a field given twice";
            return std::nullopt;
        }
        from = end;
    }
    // operator[] adds an empty entry for a missing key, so a missing key and an empty value both
    // fail here.
    for (const char* key : {"uid", "operation", "mode", "outcome", "started", "ended"})
        if (fields[key].empty()) {
            why = std::string("no ") + key;
            return std::nullopt;
        }
    NotebookJob job;
    job.uid = fields["uid"];
    if (!isUid(job.uid)) {
        why = "a bad uid";
        return std::nullopt;
    }
    // contentOf sets `why` itself, so it is returned as is.
    if (!contentOf(fields, "size", "sha256", job.content, why) ||
        !contentOf(fields, "before_size", "before_sha256", job.chipBefore, why))
        return std::nullopt;
    job.operation = fields["operation"];
    job.mode = fields["mode"];
    job.board = fields["board"];
    job.chipId = fields["chip"];
    job.file = fields["file"];
    // An empty or missing comparison becomes "none", the same default as NotebookJob and the jobs
    // column.
    job.comparison = fields["comparison"].empty() ? "none" : fields["comparison"];
    job.outcome = fields["outcome"];
    job.step = fields["step"];
    job.reason = fields["reason"];
    job.started = fields["started"];
    job.ended = fields["ended"];
    job.version = fields["version"];
    job.portKind = fields["port"];
    return job;
}

// Returns an empty string on success; otherwise the path followed by the reason. If
// makePrivateFile fails, no append is tried.
std::string appendToJournal(const std::string& journal, const NotebookJob& job) {
    int error = 0;
    if (!platform::makePrivateFile(journal, error))
        return journal + ": " + platform::errorText(error);
    // One write of one line: appenders at the same moment do not interleave.
    if (!platform::appendToFile(journal, journalLine(job)))
        return journal + ": the line could not be appended";
    return {};
}

namespace {

// The journal and any renamed one a crash left behind.
std::vector<std::string> journalsToImport(const std::string& journal) {
    // Splits at the last '/' or '\\'. For a bare file name the folder passed on is an empty
    // string.
    const size_t slash = journal.find_last_of("/\\");
    const std::string folder =
        slash == std::string::npos ? std::string() : journal.substr(0, slash);
    const std::string name = slash == std::string::npos ? journal : journal.substr(slash + 1);
    // Renamed journals that an earlier import left behind.
    std::vector<std::string> found = platform::entriesStartingWith(folder, name + kImporting);
    // The current journal is renamed first, for example to "bench.db.journal.importing-<32 hex>".
    // A job appended during the import then starts a new journal and is not lost when the renamed
    // file is removed. If the rename fails, the journal stays in place for the next start.
    if (platform::opensForReading(journal)) {
        const std::string taken = journal + kImporting + newUid();
        int error = 0;
        if (platform::replaceFile(journal, taken, error)) found.push_back(taken);
    }
    return found;
}

}  // namespace

// Each file is read with kMaxJournalBytes as the limit, and its complete lines are parsed. Its
// jobs go to the store in one addAll. The file is removed only after addAll succeeds; a file that
// cannot be read or added stays and is picked up again by name on the next start.
JournalImport importJournal(Store& store, const std::string& journal) {
    JournalImport result;
    for (const auto& file : journalsToImport(journal)) {
        LoadedFile loaded;
        if (std::string why = readRegularFile(file, kMaxJournalBytes, loaded); !why.empty()) {
            result.warnings.push_back("the notebook's journal " + file + " cannot be read: " + why);
            continue;
        }
        // The loaded bytes are read as characters in place, without a copy.
        const std::string_view text(reinterpret_cast<const char*>(loaded.bytes.data()),
                                    loaded.bytes.size());
        std::vector<NotebookJob> jobs;
        size_t lineNumber = 0;
        for (size_t from = 0; from < text.size();) {
            const size_t end = text.find('\n', from);
            ++lineNumber;
            const std::string_view line = text.substr(
                from, end == std::string_view::npos ? std::string_view::npos : end - from);
            std::string why;
            auto job = end == std::string_view::npos ? std::nullopt : parseJournalLine(line, why);
            if (end == std::string_view::npos) why = "a line cut short";
            if (job)
                jobs.push_back(std::move(*job));
            else if (!line.empty())
                result.warnings.push_back("the notebook's journal " + file + ", line " +
                                          std::to_string(lineNumber) + ": no job kept (" + why +
                                          ")");
            if (end == std::string_view::npos) break;
            from = end + 1;
        }
        size_t added = 0;
        // addAll either adds the whole batch or nothing, so a failure leaves every job of this
        // file to the next start. A uid already stored is ignored and not counted in `added`.
        if (std::string why = store.addAll(jobs, added); !why.empty()) {
            result.warnings.push_back("the notebook's journal " + file +
                                      " stays for the next start: " + why);
            continue;
        }
        result.imported += added;
        // The result of removeFile is not checked. A file that stays is imported again on the next
        // start, where each uid is still kept once.
        platform::removeFile(file);
    }
    return result;
}

}  // namespace zjig::notebook
