// SPDX-License-Identifier: GPL-3.0-or-later
#include "notebook/recorder.h"

#include <cstdio>

#include "base/dump_check.h"
#include "base/files.h"
#include "base/sha256.h"
#include "notebook/archive.h"
#include "notebook/journal.h"
#include "notebook/store.h"
#include "platform/platform.h"

namespace zjig::notebook {

namespace {

// Days since 1970-01-01 of a civil date (the proleptic Gregorian calendar).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // The year is shifted to start in March, which puts the leap day at its end. 400-year eras of
    // 146097 days are counted, and the final offset makes 1970-01-01 day 0. For (1970,1,1):
    // y=1969, era=4, yoe=369, doy=306, doe=135080, 4*146097+135080=719468, minus 719468 is 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Maps March to 0 through February to 11. For January, (153*10+2)/5 = 306, so January 1 is day
    // 306 of the shifted year.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The verb phrase of a sighting, for example "read from board LA-D802P". An operation that is
// neither a read nor a write keeps its own name, plus " on board ..." when a board is known.
std::string verbOf(const NotebookJob& job) {
    if (job.isRead()) return job.board.empty() ? "read" : "read from board " + job.board;
    if (job.isWrite()) return job.board.empty() ? "written" : "written to board " + job.board;
    return job.operation + (job.board.empty() ? "" : " on board " + job.board);
}

}  // namespace

// The UTC text is turned into seconds since the epoch and then into a local calendar date. Near
// midnight the date can change: "2026-12-01T23:30:00Z" in a zone ahead of UTC gives "2026-12-02".
// Text that does not parse, or has a month outside 1..12 or a day outside 1..31, is returned
// unchanged.
std::string localDate(const std::string& utc) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(utc.c_str(), "%4d-%2d-%2dT%2d:%2d:%2dZ", &y, &mo, &d, &h, &mi, &s) != 6 ||
        mo < 1 || mo > 12 || d < 1 || d > 31)
        return utc;
    const int64_t seconds =
        daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
        mi * 60 + s;
    const std::tm local = platform::localTime(static_cast<std::time_t>(seconds));
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday);
    return text;
}

std::vector<std::string> sightings(Store& store, const std::string& sha256, const std::string& noun,
                                   int64_t except) {
    std::vector<std::string> lines;
    std::vector<NotebookJob> jobs;
    // Adds a line only when the query returned no error and found a job. Limit 1 with the
    // newest-first order gives the latest job only; a query error drops that sighting silently.
    if (store.jobsWithContent(sha256, except, 1, jobs).empty() && !jobs.empty())
        lines.push_back("this " + noun + " was " + verbOf(jobs.front()) + " on " +
                        localDate(jobs.front().started) + " (job " +
                        std::to_string(jobs.front().id) + ")");
    jobs.clear();
    if (store.jobsWithChipBefore(sha256, 1, jobs).empty() && !jobs.empty())
        lines.push_back("this is the backup made before job " + std::to_string(jobs.front().id));
    // Every known-good entry for the hash gives one line, in the order the entries were added.
    std::vector<KnownGood> good;
    if (store.knownGood(sha256, good).empty())
        for (const auto& entry : good) {
            std::string line =
                "matches known-good: " + (entry.note.empty() ? "(no note)" : entry.note);
            if (!entry.board.empty()) line += " (board " + entry.board + ")";
            lines.push_back(line);
        }
    return lines;
}

// Store::open's warnings are passed on before it is checked whether the open succeeded. The
// journal is imported only when a store exists; otherwise `problem` holds the reason and null is
// returned.
std::unique_ptr<Store> openNotebook(const std::string& path, const Say& warn,
                                    std::string& problem) {
    std::vector<std::string> warnings;
    auto store = Store::open(path, warnings, problem);
    for (const auto& line : warnings) warn(line);
    if (!store) return store;
    const JournalImport imported = importJournal(*store, journalPath(path));
    for (const auto& line : imported.warnings) warn(line);
    return store;
}

Recorder::Recorder(RecorderSetup setup) : setup_(std::move(setup)) {}
Recorder::~Recorder() = default;

// The notebook is opened on first use and tried only once per Recorder: opened_ is set before the
// attempt, so a failed open is not retried, and openProblem_ keeps the reason for every later job.
// Callers hold mutex_.
Store* Recorder::store() {
    if (!opened_) {
        opened_ = true;
        store_ = openNotebook(setup_.notebookPath, setup_.warn, openProblem_);
    }
    return store_.get();
}

int64_t Recorder::lastJobId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastJobId_;
}

// The job goes to the journal beside the notebook. Either way the user is warned, and the warning
// names both failures when the journal also refuses the job.
void Recorder::keepElsewhere(const NotebookJob& job, const std::string& why) {
    const std::string journal = journalPath(setup_.notebookPath);
    if (const std::string failed = appendToJournal(journal, job); !failed.empty()) {
        setup_.warn("the job was not recorded in the notebook (" + why + ") nor in its journal (" +
                    failed + ")");
        return;
    }
    setup_.warn("the notebook cannot take the job (" + why + "); it is kept in " + journal +
                " until the next start");
}

// lastJobId_ is cleared first, so a job that ends up in the journal reads as 0. Sightings are
// reported before the job is added, so the job cannot list itself. The archive copy does not
// depend on the database being open.
void Recorder::jobEnded(const JobRecord& record) {
    std::lock_guard<std::mutex> lock(mutex_);
    lastJobId_ = 0;
    const NotebookJob job = fromRecord(record, setup_.facts);
    Store* db = store();
    if (db && job.isRead() && job.succeeded() && job.content)
        for (const auto& line : sightings(*db, job.content->sha256, "dump", 0)) setup_.inform(line);
    // A read's dump exists only when it succeeded; a write's image in any case.
    if (job.content && !job.file.empty() && (job.isWrite() || (job.isRead() && job.succeeded())))
        if (const std::string why = archiveFile(archiveFolder(setup_.notebookPath), job.file,
                                                job.content->size, job.content->sha256);
            !why.empty())
            setup_.warn("the notebook's archive did not keep a copy: " + why);
    // Returning the void call keeps lastJobId_ at 0.
    if (!db) return keepElsewhere(job, openProblem_);
    int64_t id = 0;
    // A failed insert, such as one against a locked or full database, also sends the job to the
    // journal.
    if (const std::string why = db->add(job, id); !why.empty())
        return keepElsewhere(job, setup_.notebookPath + ": " + why);
    lastJobId_ = id;
}

// Reads the image with kMaxCheckedBytes as the limit and hashes the bytes. A file it cannot read,
// or a notebook that cannot be opened, gives no notice at all.
void Recorder::beforeWrite(const std::string& image) {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadedFile loaded;
    // The write itself says what is wrong with a file it cannot read.
    if (!readRegularFile(image, kMaxCheckedBytes, loaded).empty()) return;
    Store* db = store();
    if (!db) return;
    for (const auto& line :
         sightings(*db, sha256Hex(loaded.bytes.data(), loaded.bytes.size()), "image", 0))
        setup_.inform(line);
}

}  // namespace zjig::notebook
