// SPDX-License-Identifier: GPL-3.0-or-later
// One job as the bench notebook keeps it: the flow's record of a press, with
// what the run knew around it (the board on the bench, the program's version,
// the kind of port the JIG hangs on) and the times as UTC text, so that a
// job reads the same in the database, in the journal and in a report.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/job_record.h"

namespace zjig::notebook {

struct NotebookJob {
    int64_t id = 0;  // the database's number ("job 412"); 0 until stored
    std::string
        uid;  // 32 hex digits made when the job ended: a journal line imported twice is kept once
    std::string operation;
    std::string mode;
    std::string board;
    std::string chipId;
    std::string file;
    std::optional<ContentRecord> content;
    std::optional<ContentRecord> chipBefore;
    std::string comparison = "none";  // comparisonResultText
    std::string outcome;              // outcomeKindText
    std::string step;
    std::string reason;
    std::string started;  // UTC, "2026-12-01T15:30:05Z"
    std::string ended;
    std::string version;
    std::string portKind;  // sim, serial, d2xx, ftdi, COM, auto

    bool succeeded() const { return outcome == "succeeded"; }
    // A read keeps a dump of the chip, a write an image the chip was given.
    bool isRead() const { return operation.rfind("read", 0) == 0; }
    bool isWrite() const { return operation.rfind("write", 0) == 0; }
};

// What the run adds to every record it keeps.
struct RunFacts {
    std::string board;
    std::string version;
    std::string portKind;
};

NotebookJob fromRecord(const JobRecord& record, const RunFacts& facts);

// "2026-12-01T15:30:05Z"; empty for a time the system cannot date.
std::string utcText(std::chrono::system_clock::time_point when);
// A fresh uid: 32 lower-case hex digits.
std::string newUid();

// The kind of port a `--port` text names: "sim", "serial", "d2xx", "ftdi",
// "COM" for a Windows COM port; several kinds joined by "+", "auto" for the
// default search.
std::string portKindOf(const std::vector<std::string>& ports);

// Whether the text is 64 lower-case hex digits.
bool isSha256Text(const std::string& text);

}  // namespace zjig::notebook
