// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/mb_database.h"

#include "platform/platform.h"

namespace zjig {

namespace {

// Splits text into records as it comes, piece by piece, within the bounds.
class RecordSplitter {
  public:
    explicit RecordSplitter(MbDatabase& out) : out_(out) {}

    // False once no more records are taken.
    bool add(std::string_view piece) {
        for (char c : piece) {
            // The CR already ended the record, so the LF of a CR LF is skipped rather than ending
            // an empty record.
            if (afterCr_ && c == '\n') {  // the LF of a CR LF: the record has ended
                afterCr_ = false;
                continue;
            }
            // `afterCr_` lasts across pieces, so a CR LF split between two reads still counts as
            // one line end.
            afterCr_ = c == '\r';
            if (c == '\r' || c == '\n') {
                if (!endRecord()) return false;
                continue;
            }
            // Characters past kMaxMbRecordBytes are dropped and the rest of the record is kept,
            // cut.
            if (line_.size() < kMaxMbRecordBytes)
                line_.push_back(c);
            else
                out_.recordsCut = true;
        }
        return true;
    }

  private:
    bool endRecord() {
        // At the bound the pending line is not stored, and false stops any further reading.
        if (out_.records.size() >= kMaxMbRecords) {
            out_.tooManyRecords = true;
            return false;
        }
        // Text after the last line end stays in `line_` and is never stored, so it is no record.
        out_.records.push_back(std::move(line_));
        line_.clear();
        return true;
    }

    MbDatabase& out_;
    std::string line_;
    bool afterCr_ = false;
};

}  // namespace

std::vector<std::string> splitMbDatabase(std::string_view content) {
    MbDatabase db;
    // The same bounds apply here; the flags that report them are dropped.
    RecordSplitter(db).add(content);
    return std::move(db.records);
}

std::string readMbDatabase(const std::string& path, MbDatabase& out) {
    // Emptied first so that nothing from an earlier call stays in `out`.
    out = {};
    std::string reason;
    const int fd = platform::openRegularForReading(path, reason);
    if (fd < 0) return reason;
    RecordSplitter splitter(out);
    char piece[64 * 1024];
    while (true) {
        int error = 0;
        const long long n = platform::readSome(fd, piece, sizeof piece, error);
        if (n < 0) {
            platform::closeFile(fd);
            // A read error discards the records read so far, leaving only the reason.
            out = {};
            return platform::errorText(error);
        }
        // A zero count is the end of the file; false from add is the record bound.
        if (n == 0 || !splitter.add(std::string_view(piece, static_cast<size_t>(n)))) break;
    }
    platform::closeFile(fd);
    return {};
}

std::optional<std::string> mbKeyValue(std::string_view record, std::string_view key) {
    // The key is matched anywhere in the record, including inside longer text, and only its first
    // occurrence counts.
    const size_t at = record.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    std::string_view rest = record.substr(at + key.size());
    std::string value;
    // For "KSO3=12 X", the value is "12"; for "KSO3=7 X", it is "7". A key at the very end gives
    // an empty value, not nothing.
    if (!rest.empty()) value.push_back(rest[0]);
    if (rest.size() > 1 && rest[1] != ' ') value.push_back(rest[1]);
    return value;
}

std::optional<int> mbDecimal(std::string_view value) {
    // Values are at most two characters; the bound only keeps a caller's
    // longer text from overflowing.
    if (value.empty() || value.size() > 9) return std::nullopt;
    int n = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        // At most 9 digits, so at most 999999999, which fits an int.
        n = n * 10 + (c - '0');
    }
    return n;
}

std::optional<int> pinNumber(std::string_view value) {
    // "01" gives pin 1, while "007" is refused by its length before any digit is read.
    if (value.size() > 2) return std::nullopt;
    const auto n = mbDecimal(value);
    if (!n || *n < kFirstConnectorPin || *n > kLastConnectorPin) return std::nullopt;
    return n;
}

}  // namespace zjig
