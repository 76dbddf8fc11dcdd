// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/completion_values.h"

#include <algorithm>

#include "base/files.h"
#include "base/mb_database.h"
#include "base/modes.h"

namespace zjig::cli {

namespace {

// What --mb can be given to choose each record of a database: the record's
// first word (the board's name) when no other record contains it, else the
// whole record, which only that record contains.
frontend::Completion databaseRecords(const char* databaseName) {
    frontend::Completion out;
    LoadedFile db;
    if (!readRegularFile(databaseName, kMaxDatabaseBytes, db).empty()) return out;
    std::vector<std::string> records;
    for (auto& record : splitMbDatabase(std::string(db.bytes.begin(), db.bytes.end())))
        if (!record.empty()) records.push_back(std::move(record));
    for (const auto& record : records) {
        const size_t start = record.find_first_not_of(' ');
        const std::string name = start == std::string::npos
                                     ? record
                                     : record.substr(start, record.find(' ', start) - start);
        const auto holders = std::count_if(records.begin(), records.end(), [&](const auto& r) {
            return r.find(name) != std::string::npos;
        });
        out.words.push_back(holders == 1 ? name : record);
    }
    return out;
}

}  // namespace

frontend::ValueSource completionValues() {
    return [](const std::vector<std::string>& path, const std::string& option,
              const std::string& typed) -> std::optional<frontend::Completion> {
        if (option == "--port") return frontend::portValues(typed);
        // `start MODE` takes a mode's list text; `--mode` (inspect, extract)
        // the command of a mode with a chip.
        if (option == "MODE") {
            frontend::Completion modes;
            for (size_t i = 1; i < kSelectorItems.size(); ++i)
                modes.words.emplace_back(kSelectorItems[i]);
            return modes;
        }
        if (option == "--mode") {
            frontend::Completion modes;
            for (const ModeDescriptor& mode : kModes)
                if (mode.chipBytes != 0) modes.words.emplace_back(mode.command);
            return modes;
        }
        if (option == "--mb" && !path.empty())
            for (const ModeDescriptor& mode : kModes)
                if (mode.database && path.front() == mode.command)
                    return databaseRecords(mode.database);
        return std::nullopt;
    };
}

}  // namespace zjig::cli
