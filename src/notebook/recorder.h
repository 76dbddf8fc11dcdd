// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps every job of a run in the bench notebook: the record with the board,
// the program's version and the port's kind, the dump read or the image
// written in the archive, and what the notebook knew of that content before
// ("this dump was read from board LA-D802P on 2026-12-01 (job 412)").
//
// Recording never blocks or fails the job: a database that cannot take the
// record sends it to the journal beside it, with a warning; a record kept
// nowhere is a warning too, never silence.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "base/job_record.h"
#include "notebook/notebook_job.h"

namespace zjig::notebook {

class Store;

using Say = std::function<void(const std::string&)>;

struct RecorderSetup {
    std::string notebookPath;
    RunFacts facts;
    Say warn;    // a "warning:" line
    Say inform;  // an "info:" notice
};

// Opens the notebook and takes in its journal, telling what went wrong
// through `warn`; null when the database cannot be used.
std::unique_ptr<Store> openNotebook(const std::string& path, const Say& warn, std::string& problem);

// The lines that say where `sha256` was seen before: the latest job that
// read or wrote it (other than job `except`), the job whose chip held it
// before a write, and every known-good entry. `noun` is "dump" or "image".
std::vector<std::string> sightings(Store& store, const std::string& sha256, const std::string& noun,
                                   int64_t except);

// The local date of a job's UTC time ("2026-12-01"); the text itself when
// it is no such time.
std::string localDate(const std::string& utc);

class Recorder : public JobObserver {
  public:
    explicit Recorder(RecorderSetup setup);
    ~Recorder() override;

    void jobEnded(const JobRecord& record) override;
    // Before an image is written: what the notebook knows of it. Never fails.
    void beforeWrite(const std::string& image);

    // The number the last job got in the database; 0 when it went elsewhere.
    int64_t lastJobId() const;

  private:
    Store* store();
    void keepElsewhere(const NotebookJob& job, const std::string& why);

    RecorderSetup setup_;
    mutable std::mutex mutex_;
    std::unique_ptr<Store> store_;
    bool opened_ = false;
    std::string openProblem_;
    int64_t lastJobId_ = 0;
};

}  // namespace zjig::notebook
