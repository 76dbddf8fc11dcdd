// SPDX-License-Identifier: GPL-3.0-or-later
#include "notebook/store.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/platform.h"

namespace zjig::notebook {

namespace {

// A second zjig that records at the same moment holds the write lock for a
// few milliseconds; this bounds the wait for it.
constexpr int kBusyWaitMs = 10000;

// Each step takes the schema from the version before it to its own number
// (the first from an empty file to 1). Steps are never changed once
// released: a new column or table is a new step at the end.
const char* const kMigrations[] = {
    // 1: the jobs.
    "CREATE TABLE jobs ("
    " id INTEGER PRIMARY KEY,"
    " uid TEXT NOT NULL UNIQUE,"
    " operation TEXT NOT NULL,"
    " mode TEXT NOT NULL,"
    " board TEXT NOT NULL DEFAULT '',"
    " chip_id TEXT NOT NULL DEFAULT '',"
    " file TEXT NOT NULL DEFAULT '',"
    " content_size INTEGER,"
    " content_sha256 TEXT,"
    " before_size INTEGER,"
    " before_sha256 TEXT,"
    " comparison TEXT NOT NULL DEFAULT 'none',"
    " outcome TEXT NOT NULL,"
    " step TEXT NOT NULL DEFAULT '',"
    " reason TEXT NOT NULL DEFAULT '',"
    " started TEXT NOT NULL,"
    " ended TEXT NOT NULL,"
    " version TEXT NOT NULL DEFAULT '',"
    " port_kind TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX jobs_board ON jobs(board);"
    "CREATE INDEX jobs_content ON jobs(content_sha256);"
    "CREATE INDEX jobs_started ON jobs(started);",
    // 2: the known-good catalogue, and a chip's earlier content found by its hash.
    "CREATE INDEX jobs_before ON jobs(before_sha256);"
    "CREATE TABLE known_good ("
    " id INTEGER PRIMARY KEY,"
    " sha256 TEXT NOT NULL,"
    " size INTEGER NOT NULL,"
    " board TEXT NOT NULL DEFAULT '',"
    " note TEXT NOT NULL DEFAULT '',"
    " added TEXT NOT NULL);"
    "CREATE INDEX known_good_sha ON known_good(sha256);",
};

// The order fixes jobAt's column numbers: content size and hash are at 7 and 8, before size and
// hash at 9 and 10.
constexpr const char* kJobColumns =
    "id, uid, operation, mode, board, chip_id, file, content_size, content_sha256, before_size, "
    "before_sha256, comparison, outcome, step, reason, started, ended, version, port_kind";

// One prepared statement; values are bound in order.
class Statement {
  public:
    // A failed prepare leaves its code in rc_, so prepared() and error() can report it after the
    // values have been bound.
    Statement(sqlite3* db, const std::string& sql) : db_(db) {
        rc_ = sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr);
    }
    ~Statement() { sqlite3_finalize(st_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool prepared() const { return rc_ == SQLITE_OK; }
    Statement& text(const std::string& value) {
        // bound_ counts from 1 because SQLite parameters are 1-based. SQLITE_TRANSIENT makes
        // SQLite copy the text, so a temporary string is fine. The explicit length keeps any
        // embedded NUL.
        sqlite3_bind_text(st_, ++bound_, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
        return *this;
    }
    Statement& integer(int64_t value) {
        sqlite3_bind_int64(st_, ++bound_, value);
        return *this;
    }
    Statement& null() {
        sqlite3_bind_null(st_, ++bound_);
        return *this;
    }
    // Always uses two positions, size then hash, or two NULLs, so the parameters after it stay
    // aligned.
    Statement& content(const std::optional<ContentRecord>& value) {
        if (!value) return null().null();
        return integer(static_cast<int64_t>(value->size)).text(value->sha256);
    }
    // SQLITE_ROW, SQLITE_DONE or an error code.
    int step() { return rc_ = sqlite3_step(st_); }
    // True only when the statement ran to its end. SQLITE_ROW or an error give false, and rc_
    // keeps the code for error().
    bool done() { return step() == SQLITE_DONE; }
    // A NULL column gives an empty string. The byte count keeps embedded NULs.
    std::string column(int i) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        return t ? std::string(t, static_cast<size_t>(sqlite3_column_bytes(st_, i)))
                 : std::string();
    }
    int64_t columnInt(int i) const { return sqlite3_column_int64(st_, i); }
    bool columnNull(int i) const { return sqlite3_column_type(st_, i) == SQLITE_NULL; }
    std::string error() const { return sqlite3_errmsg(db_); }

  private:
    sqlite3* db_;
    sqlite3_stmt* st_ = nullptr;
    int rc_ = SQLITE_OK;
    int bound_ = 0;
};

// Whether the record is present is judged by the hash column at sizeColumn+1. Statement::content
// writes both columns as NULL together.
std::optional<ContentRecord> contentAt(const Statement& st, int sizeColumn) {
    if (st.columnNull(sizeColumn + 1)) return std::nullopt;
    return ContentRecord{static_cast<uint64_t>(st.columnInt(sizeColumn)),
                         st.column(sizeColumn + 1)};
}

// Expects a row in kJobColumns order.
NotebookJob jobAt(const Statement& st) {
    NotebookJob job;
    job.id = st.columnInt(0);
    job.uid = st.column(1);
    job.operation = st.column(2);
    job.mode = st.column(3);
    job.board = st.column(4);
    job.chipId = st.column(5);
    job.file = st.column(6);
    job.content = contentAt(st, 7);
    job.chipBefore = contentAt(st, 9);
    job.comparison = st.column(11);
    job.outcome = st.column(12);
    job.step = st.column(13);
    job.reason = st.column(14);
    job.started = st.column(15);
    job.ended = st.column(16);
    job.version = st.column(17);
    job.portKind = st.column(18);
    return job;
}

// Runs SQL without values (the schema's steps, transactions, pragmas).
int execute(sqlite3* db, const char* sql) {
    // sqlite3_exec runs every ';'-separated statement in the text, which is what lets one
    // migration step hold several statements.
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// Extended codes are on (openConnection), so the low byte is the primary code.
// SQLITE_CORRUPT_INDEX, for example, counts as SQLITE_CORRUPT.
bool isDamage(int code) {
    const int primary = code & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string problemOf(sqlite3* db) { return sqlite3_errmsg(db); }

// Sets the file aside beside itself under a name with the date and time,
// its WAL with it. The new name, or empty when it could not be moved.
std::string setAside(const std::string& path) {
    // The stamp is local time, for example "bench.db.damaged-20261201-153005". A name already
    // taken gets "-2", "-3" and so on; the search stops at "-99".
    const std::tm now = platform::localTime(std::time(nullptr));
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.tm_year + 1900,
                  now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec);
    std::string aside = path + ".damaged-" + stamp;
    for (int n = 2; platform::opensForReading(aside) && n < 100; ++n)
        aside = path + ".damaged-" + stamp + "-" + std::to_string(n);
    int error = 0;
    // The "-wal" file holds commits not yet checkpointed, and SQLite looks for it under the
    // database's name plus "-wal", so it moves with the file. The "-shm" index is removed because
    // SQLite rebuilds it from the WAL.
    if (!platform::replaceFile(path, aside, error)) return {};
    platform::replaceFile(path + "-wal", aside + "-wal", error);
    platform::removeFile(path + "-shm");
    return aside;
}

// Opens the file and sets it up; the SQLite code of the first failure. A
// connection serves one thread at a time (its owner guards it), so SQLite
// takes no lock of its own around every call.
int openConnection(const std::string& path, sqlite3*& db) {
    // On failure db may still hold a handle; the caller closes it. Extended result codes are
    // turned on so isDamage can tell damage apart from other failures.
    db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) return rc;
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyWaitMs);
    // WAL: a reader (zjig history) never waits for a job being recorded.
    // NORMAL: a commit is on the disk at the next checkpoint; a power cut
    // may lose the last job, never the file.
    if ((rc = execute(db, "PRAGMA journal_mode=WAL")) != SQLITE_OK) return rc;
    if ((rc = execute(db, "PRAGMA synchronous=NORMAL")) != SQLITE_OK) return rc;
    return SQLITE_OK;
}

}  // namespace

// The number of migration steps, and the user_version a fully migrated file carries (2 here).
int schemaVersion() { return static_cast<int>(std::size(kMigrations)); }

// Creates the parent folder, then makes up to two attempts. Only damage (NOTADB or CORRUPT) on the
// first attempt, whether during open or migration, sets the file aside and starts a new one. Any
// other failure, or damage again, returns null with `problem` set.
std::unique_ptr<Store> Store::open(const std::string& path, std::vector<std::string>& warnings,
                                   std::string& problem) {
    const std::filesystem::path file(path);
    int error = 0;
    if (file.has_parent_path() &&
        !platform::makePrivateFolder(file.parent_path().string(), error)) {
        problem = file.parent_path().string() + ": " + platform::errorText(error);
        return nullptr;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!platform::makePrivateFile(path, error)) {
            problem = path + ": " + platform::errorText(error);
            return nullptr;
        }
        sqlite3* db = nullptr;
        int rc = openConnection(path, db);
        std::unique_ptr<Store> store;
        if (rc == SQLITE_OK) {
            store.reset(new Store(db, path));
            // A damaged file usually shows its damage here, on its first read, and migrate leaves
            // the SQLite code in failCode_.
            problem = store->migrate();
            if (problem.empty()) return store;
            rc = store->failCode_;
        } else {
            // db is null when SQLite could not even allocate a handle, so the text comes from the
            // code alone.
            problem = path + ": " + (db ? problemOf(db) : sqlite3_errstr(rc));
            sqlite3_close(db);
        }
        if (!isDamage(rc) || attempt > 0) return nullptr;
        const std::string why = problem;
        // The connection is closed before setAside renames the file and its WAL.
        store.reset();
        const std::string aside = setAside(path);
        if (aside.empty()) {
            problem = why + " (a damaged notebook that could not be set aside)";
            return nullptr;
        }
        warnings.push_back("the notebook " + path + " is damaged (" + why +
                           "); it was set aside as " + aside + " and a new one made");
        // The warning has already been added; the loop's second pass opens a new file at the same
        // path.
        problem.clear();
    }
    return nullptr;
}

// sqlite3_close accepts null and does nothing with it.
Store::~Store() { sqlite3_close(db_); }

// BEGIN IMMEDIATE takes the write lock at the start. A second program starting at the same time
// waits, then reads the finished user_version and runs no step. From version 1, for example, only
// kMigrations[1] runs, and user_version is then set to 2.
std::string Store::migrate() {
    // Two programs starting at once: the second finds the first's steps done.
    if (execute(db_, "BEGIN IMMEDIATE") != SQLITE_OK) {
        failCode_ = sqlite3_extended_errcode(db_);
        return path_ + ": " + problemOf(db_);
    }
    // The extended code and the message are read before ROLLBACK, which could replace the
    // connection's error.
    const auto fail = [this] {
        failCode_ = sqlite3_extended_errcode(db_);
        const std::string why = path_ + ": " + problemOf(db_);
        execute(db_, "ROLLBACK");
        return why;
    };
    int64_t version = 0;
    {
        // A new, empty file reports user_version 0, so every step runs.
        Statement st(db_, "PRAGMA user_version");
        if (!st.prepared() || st.step() != SQLITE_ROW) return fail();
        version = st.columnInt(0);
    }
    // A schema newer than this program knows is not touched. The read transaction is rolled back
    // and an error is returned.
    if (version > schemaVersion()) {
        execute(db_, "ROLLBACK");
        return path_ + ": made by a newer program (schema " + std::to_string(version) +
               ", this one knows " + std::to_string(schemaVersion()) + "); it is left as it is";
    }
    for (int64_t step = version; step < schemaVersion(); ++step)
        if (execute(db_, kMigrations[step]) != SQLITE_OK) return fail();
    if (version < schemaVersion()) {
        // PRAGMA takes no bound value; the number is the program's own.
        const std::string set = "PRAGMA user_version=" + std::to_string(schemaVersion());
        if (execute(db_, set.c_str()) != SQLITE_OK) return fail();
    }
    if (execute(db_, "COMMIT") != SQLITE_OK) return fail();
    return {};
}

namespace {

// uid is UNIQUE, so a job with a uid already stored is skipped without an error. The 18
// placeholders follow the column list, and the two content pairs take two each.
constexpr const char* kInsertJob =
    "INSERT OR IGNORE INTO jobs (uid, operation, mode, board, chip_id, file, content_size, "
    "content_sha256, before_size, before_sha256, comparison, outcome, step, reason, started, "
    "ended, version, port_kind) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// Inserts one job; its number (or that of the job with its uid) in `id`.
std::string insertJob(sqlite3* db, const NotebookJob& job, int64_t& id, bool& added) {
    // Binds the values in the order of kInsertJob's columns.
    Statement st(db, kInsertJob);
    st.text(job.uid).text(job.operation).text(job.mode).text(job.board).text(job.chipId);
    st.text(job.file).content(job.content).content(job.chipBefore).text(job.comparison);
    st.text(job.outcome).text(job.step).text(job.reason).text(job.started).text(job.ended);
    st.text(job.version).text(job.portKind);
    if (!st.prepared() || !st.done()) return st.error();
    // sqlite3_changes is 0 when the insert was ignored. The existing row's id is then looked up so
    // the caller still gets the job's number.
    added = sqlite3_changes(db) > 0;
    if (added) {
        id = sqlite3_last_insert_rowid(db);
        return {};
    }
    Statement found(db, "SELECT id FROM jobs WHERE uid = ?");
    found.text(job.uid);
    if (!found.prepared() || found.step() != SQLITE_ROW) return found.error();
    id = found.columnInt(0);
    return {};
}

}  // namespace

// Runs as its own automatic transaction.
std::string Store::add(const NotebookJob& job, int64_t& id) {
    bool added = false;
    return insertJob(db_, job, id, added);
}

// The whole batch is one transaction. Any failed insert, or a failed COMMIT, rolls everything back
// and sets `added` to 0. Jobs whose uid was already stored are not counted.
std::string Store::addAll(const std::vector<NotebookJob>& jobs, size_t& added) {
    added = 0;
    if (execute(db_, "BEGIN IMMEDIATE") != SQLITE_OK) return problemOf(db_);
    for (const auto& job : jobs) {
        int64_t id = 0;
        bool isNew = false;
        if (std::string why = insertJob(db_, job, id, isNew); !why.empty()) {
            execute(db_, "ROLLBACK");
            added = 0;
            return why;
        }
        added += isNew ? 1 : 0;
    }
    if (execute(db_, "COMMIT") != SQLITE_OK) {
        const std::string why = problemOf(db_);
        execute(db_, "ROLLBACK");
        added = 0;
        return why;
    }
    return {};
}

std::string Store::jobs(const JobFilter& filter, std::vector<NotebookJob>& out) {
    return eachJob(filter, [&out](const NotebookJob& job) { out.push_back(job); });
}

// Each filter adds an SQL piece and binds its values in the same order. Board "X" with limit 5,
// for example, gives "... WHERE 1 AND board = ? ORDER BY id DESC LIMIT ?", bound "X", 5. `since`
// is compared as text, which matches time order because every time has the same fixed-width UTC
// form.
std::string Store::eachJob(const JobFilter& filter,
                           const std::function<void(const NotebookJob&)>& use) {
    // The text is made of fixed pieces only; every value is bound.
    std::string sql = std::string("SELECT ") + kJobColumns + " FROM jobs WHERE 1";
    if (!filter.board.empty()) sql += " AND board = ?";
    if (!filter.sha256.empty()) sql += " AND (content_sha256 = ? OR before_sha256 = ?)";
    if (!filter.since.empty()) sql += " AND started >= ?";
    // Matches every outcome other than "succeeded"; the literal needs no bound value.
    if (filter.failedOnly) sql += " AND outcome <> 'succeeded'";
    sql += " ORDER BY id DESC";
    // A limit of 0 or less means no limit.
    if (filter.limit > 0) sql += " LIMIT ?";
    Statement st(db_, sql);
    if (!filter.board.empty()) st.text(filter.board);
    if (!filter.sha256.empty()) st.text(filter.sha256).text(filter.sha256);
    if (!filter.since.empty()) st.text(filter.since);
    if (filter.limit > 0) st.integer(filter.limit);
    if (!st.prepared()) return st.error();
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) use(jobAt(st));
    return rc == SQLITE_DONE ? std::string() : st.error();
}

// When no row has the id, `out` is left as it was and no error is returned.
std::string Store::job(int64_t id, std::optional<NotebookJob>& out) {
    Statement st(db_, std::string("SELECT ") + kJobColumns + " FROM jobs WHERE id = ?");
    st.integer(id);
    if (!st.prepared()) return st.error();
    const int rc = st.step();
    if (rc == SQLITE_ROW) out = jobAt(st);
    return rc == SQLITE_ROW || rc == SQLITE_DONE ? std::string() : st.error();
}

// Newest first, at most `limit` jobs, appended to `out` without clearing it. An `except` that no
// stored job has, such as the 0 the recorder passes, excludes nothing.
std::string Store::jobsWithContent(const std::string& sha256, int64_t except, int64_t limit,
                                   std::vector<NotebookJob>& out) {
    Statement st(db_,
                 std::string("SELECT ") + kJobColumns +
                     " FROM jobs WHERE content_sha256 = ? AND id <> ? ORDER BY id DESC LIMIT ?");
    st.text(sha256).integer(except).integer(limit);
    if (!st.prepared()) return st.error();
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) out.push_back(jobAt(st));
    return rc == SQLITE_DONE ? std::string() : st.error();
}

std::string Store::jobsWithChipBefore(const std::string& sha256, int64_t limit,
                                      std::vector<NotebookJob>& out) {
    Statement st(db_, std::string("SELECT ") + kJobColumns +
                          " FROM jobs WHERE before_sha256 = ? ORDER BY id DESC LIMIT ?");
    st.text(sha256).integer(limit);
    if (!st.prepared()) return st.error();
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) out.push_back(jobAt(st));
    return rc == SQLITE_DONE ? std::string() : st.error();
}

// The same hash may be added more than once; each entry gets its own id, written back into
// `entry`.
std::string Store::addKnownGood(KnownGood& entry) {
    Statement st(db_,
                 "INSERT INTO known_good (sha256, size, board, note, added) VALUES (?,?,?,?,?)");
    st.text(entry.sha256).integer(static_cast<int64_t>(entry.size)).text(entry.board);
    st.text(entry.note).text(entry.added);
    if (!st.prepared() || !st.done()) return st.error();
    entry.id = sqlite3_last_insert_rowid(db_);
    return {};
}

// Appends to `out`, oldest entry first.
std::string Store::knownGood(const std::string& sha256, std::vector<KnownGood>& out) {
    Statement st(db_,
                 "SELECT id, sha256, size, board, note, added FROM known_good WHERE sha256 = ? "
                 "ORDER BY id");
    st.text(sha256);
    if (!st.prepared()) return st.error();
    int rc;
    while ((rc = st.step()) == SQLITE_ROW)
        out.push_back({st.columnInt(0), st.column(1), static_cast<uint64_t>(st.columnInt(2)),
                       st.column(3), st.column(4), st.column(5)});
    return rc == SQLITE_DONE ? std::string() : st.error();
}

// In one transaction, collects every hash the board's jobs and known-good entries refer to,
// deletes those rows, then keeps the hashes that nothing left in the database refers to. A dump
// also read on another board, for example, is not released.
std::string Store::forgetBoard(const std::string& board, size_t& jobsDeleted,
                               std::vector<std::string>& released) {
    jobsDeleted = 0;
    released.clear();
    if (execute(db_, "BEGIN IMMEDIATE") != SQLITE_OK) return problemOf(db_);
    const auto fail = [this](const std::string& why) {
        execute(db_, "ROLLBACK");
        return why;
    };
    std::vector<std::string> hashes;
    {
        Statement st(
            db_,
            "SELECT content_sha256 FROM jobs WHERE board = ? AND content_sha256 IS NOT NULL "
            "UNION SELECT before_sha256 FROM jobs WHERE board = ? AND before_sha256 IS NOT "
            "NULL UNION SELECT sha256 FROM known_good WHERE board = ?");
        st.text(board).text(board).text(board);
        if (!st.prepared()) return fail(st.error());
        int rc;
        while ((rc = st.step()) == SQLITE_ROW) hashes.push_back(st.column(0));
        if (rc != SQLITE_DONE) return fail(st.error());
    }
    {
        Statement st(db_, "DELETE FROM jobs WHERE board = ?");
        st.text(board);
        if (!st.prepared() || !st.done()) return fail(st.error());
        // The number of job rows the DELETE removed.
        jobsDeleted = static_cast<size_t>(sqlite3_changes(db_));
    }
    {
        Statement st(db_, "DELETE FROM known_good WHERE board = ?");
        st.text(board);
        if (!st.prepared() || !st.done()) return fail(st.error());
    }
    std::vector<std::string> unused;
    for (const auto& sha : hashes) {
        Statement st(
            db_,
            "SELECT EXISTS (SELECT 1 FROM jobs WHERE content_sha256 = ?1 OR before_sha256 = "
            "?1) OR EXISTS (SELECT 1 FROM known_good WHERE sha256 = ?1)");
        st.text(sha);
        if (!st.prepared() || st.step() != SQLITE_ROW) return fail(st.error());
        if (st.columnInt(0) == 0) unused.push_back(sha);
    }
    if (execute(db_, "COMMIT") != SQLITE_OK) return fail(problemOf(db_));
    // `released` is filled only after the COMMIT succeeds, so a rolled-back delete releases
    // nothing.
    released = std::move(unused);
    return {};
}

}  // namespace zjig::notebook
