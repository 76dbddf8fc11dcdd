// SPDX-License-Identifier: GPL-3.0-or-later
#include "notebook/notebook_job.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "platform/platform.h"

namespace zjig::notebook {

// to_time_t drops fractions of a second. The epoch gives "1970-01-01T00:00:00Z", and a time
// utcTime cannot convert gives "".
std::string utcText(std::chrono::system_clock::time_point when) {
    std::tm tm{};
    if (!platform::utcTime(std::chrono::system_clock::to_time_t(when), tm)) return {};
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

// Each thread has one generator, seeded once from two random_device draws and the steady clock.
// Two 64-bit draws are written as zero-padded 16-digit hex, so the result always has 32 lower-case
// digits, the form isUid requires.
std::string newUid() {
    static thread_local std::mt19937_64 random{[] {
        std::random_device seed;
        return (uint64_t{seed()} << 32) ^ seed() ^
               static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    }()};
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(random()),
                  static_cast<unsigned long long>(random()));
    return text;
}

NotebookJob fromRecord(const JobRecord& record, const RunFacts& facts) {
    NotebookJob job;
    job.uid = newUid();
    job.operation = record.operation;
    job.mode = record.mode;
    job.board = facts.board;
    job.chipId = record.chipId;
    job.file = record.file;
    job.content = record.content;
    job.chipBefore = record.chipBefore;
    job.comparison = comparisonResultText(record.comparison);
    job.outcome = outcomeKindText(record.outcome.kind);
    job.step = record.outcome.step;
    job.reason = record.outcome.reason;
    job.started = utcText(record.started);
    job.ended = utcText(record.ended);
    job.version = facts.version;
    job.portKind = facts.portKind;
    return job;
}

// A kind is the text before the first ':', or the whole text when there is none. "serial:" is 7
// characters, so substr(7) is the path. {"serial:COM3","sim"} gives "COM+sim",
// "serial:/dev/ttyUSB0" gives "serial", and "serial:COM" stays "serial" because its path is not
// longer than 3. Repeated kinds appear once, in first-seen order.
std::string portKindOf(const std::vector<std::string>& ports) {
    if (ports.empty()) return "auto";
    std::vector<std::string> kinds;
    for (const auto& port : ports) {
        std::string kind = port.substr(0, port.find(':'));
        // A Windows COM port is a serial port of its own kind for the bench.
        if (kind == "serial") {
            const std::string path = port.size() > 7 ? port.substr(7) : std::string();
            if (path.size() > 3 && (path.rfind("COM", 0) == 0 || path.rfind("com", 0) == 0))
                kind = "COM";
        }
        if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
    }
    std::string text;
    for (const auto& kind : kinds) text += (text.empty() ? "" : "+") + kind;
    return text;
}

// Upper-case hex is refused.
bool isSha256Text(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

}  // namespace zjig::notebook
