// SPDX-License-Identifier: GPL-3.0-or-later
// The motherboard databases: plain text files, one record per line, each
// record free text that holds "KEY=value" pairs anywhere in it. The modes
// that fill a motherboard list from such a file share these readers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zjig {

// Contacts of a keyboard connector, as the records number them.
inline constexpr int kFirstConnectorPin = 1;
inline constexpr int kLastConnectorPin = 32;

// A real database holds a few hundred records of a few hundred characters;
// these bounds only keep a wrong file (hundreds of megabytes) from taking the
// machine's memory and the window's list.
inline constexpr size_t kMaxMbRecords = 20000;
inline constexpr size_t kMaxMbRecordBytes = 1024;

// The database split into records: a line end ends a record (empty ones
// included) and text after the last line end is no record. A line end is LF,
// CR LF or a CR on its own (files saved on any system read alike).
std::vector<std::string> splitMbDatabase(std::string_view content);

struct MbDatabase {
    std::vector<std::string> records;
    // More records than kMaxMbRecords, or a record longer than
    // kMaxMbRecordBytes (kept cut), were in the file.
    bool tooManyRecords = false;
    bool recordsCut = false;
};

// Reads a database file as splitMbDatabase splits it, a piece at a time, in
// bounded memory: at most kMaxMbRecords records of at most kMaxMbRecordBytes
// each. Returns why the file cannot be read (missing, a folder, a FIFO), or
// an empty text.
std::string readMbDatabase(const std::string& path, MbDatabase& out);

// The value of `key` ("KSO3=") in a record: the one or two characters after
// the first occurrence of the key, the second one unless the record ends
// there or it is a blank. Nothing when the key is missing.
std::optional<std::string> mbKeyValue(std::string_view record, std::string_view key);

// A key value as a number: one or more decimal digits and nothing else.
std::optional<int> mbDecimal(std::string_view value);

// A key value as a connector pin: one or two decimal digits, 1 to 32.
std::optional<int> pinNumber(std::string_view value);

}  // namespace zjig
