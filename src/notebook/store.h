// SPDX-License-Identifier: GPL-3.0-or-later
// The bench notebook's database: one SQLite file per user (or the one
// `--notebook` names), in WAL mode so that a second zjig reads while one
// records, with its schema version in `PRAGMA user_version` and migrations
// that only go forward. Every query binds its values: a board label is text
// to keep, never SQL.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "notebook/notebook_job.h"

struct sqlite3;

namespace zjig::notebook {

// The schema this program writes; a database made by a newer one is not touched.
int schemaVersion();

struct JobFilter {
    std::string board;   // exact label
    std::string sha256;  // of the content or of the chip before
    std::string since;   // "2026-12-01" or a UTC time: jobs started then or later
    bool failedOnly = false;
    int64_t limit = 0;  // 0: all
};

struct KnownGood {
    int64_t id = 0;
    std::string sha256;
    uint64_t size = 0;
    std::string board;
    std::string note;
    std::string added;  // UTC text
};

class Store {
  public:
    // Opens the notebook at `path`, making its folder (the user's alone) and
    // the file (0600) when missing, and brings its schema up to date. A file
    // that is no database, or a damaged one, is set aside under a dated name
    // ("notebook.sqlite.damaged-20261201-153005") and a new one made; each
    // such thing is told in `warnings`. Null with `problem` when no notebook
    // can be used.
    static std::unique_ptr<Store> open(const std::string& path, std::vector<std::string>& warnings,
                                       std::string& problem);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    const std::string& path() const { return path_; }

    // Keeps one job; its number in `id`. A job whose uid is there already
    // is kept once (its number is that one's). Returns the problem, or empty.
    std::string add(const NotebookJob& job, int64_t& id);
    // Keeps many in one transaction (a journal's import); `added` counts new ones.
    std::string addAll(const std::vector<NotebookJob>& jobs, size_t& added);

    // Newest first.
    std::string jobs(const JobFilter& filter, std::vector<NotebookJob>& out);
    // The same, one at a time (a long listing need not hold them all).
    std::string eachJob(const JobFilter& filter,
                        const std::function<void(const NotebookJob&)>& use);
    std::string job(int64_t id, std::optional<NotebookJob>& out);
    // The jobs whose content is `sha256`, newest first, at most `limit`,
    // other than job `except`.
    std::string jobsWithContent(const std::string& sha256, int64_t except, int64_t limit,
                                std::vector<NotebookJob>& out);
    // The jobs whose chip held `sha256` before they changed it.
    std::string jobsWithChipBefore(const std::string& sha256, int64_t limit,
                                   std::vector<NotebookJob>& out);

    std::string addKnownGood(KnownGood& entry);
    std::string knownGood(const std::string& sha256, std::vector<KnownGood>& out);

    // Deletes the board's jobs and known-good entries; `released` gets the
    // SHA-256 of every image no job or entry refers to any more.
    std::string forgetBoard(const std::string& board, size_t& jobsDeleted,
                            std::vector<std::string>& released);

  private:
    Store(sqlite3* db, std::string path) : db_(db), path_(std::move(path)) {}
    std::string migrate();

    sqlite3* db_;
    std::string path_;
    int failCode_ = 0;  // the SQLite code of the migration's failure
};

}  // namespace zjig::notebook
