// SPDX-License-Identifier: GPL-3.0-or-later
// A notebook in a scratch folder and jobs to put in it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "notebook/notebook_job.h"
#include "notebook/store.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace zjig::test {

// Builds a complete, successful job with a fresh uid, so each call gives a distinct job. shaDigit
// fills the whole content hash, which lets tests give jobs equal or different content. Every other
// field is fixed, except board, hash and operation.
inline notebook::NotebookJob sampleJob(const std::string& board, char shaDigit = 'a',
                                       const std::string& operation = "read") {
    notebook::NotebookJob job;
    job.uid = notebook::newUid();
    job.operation = operation;
    job.mode = "npce";
    job.board = board;
    job.file = "dump.bin";
    // The content is 131072 bytes, with a hash of 64 copies of shaDigit: 'b' gives a hash of 64
    // 'b' characters.
    job.content = ContentRecord{131072, std::string(64, shaDigit)};
    job.outcome = "succeeded";
    job.started = "2026-12-01T15:30:05Z";
    job.ended = "2026-12-01T15:30:09Z";
    job.version = "4.10";
    job.portKind = "sim";
    return job;
}

class NotebookFixture : public ::testing::Test {
  protected:
    // Several tests open the store without creating nb first, so Store::open makes that folder
    // itself.
    std::string path() const { return dir_.file("nb/notebook.sqlite"); }

    std::unique_ptr<notebook::Store> open() {
        // Clearing warnings_ means it holds only what this open reported, such as a damaged file
        // being set aside.
        warnings_.clear();
        std::string problem;
        auto store = notebook::Store::open(path(), warnings_, problem);
        EXPECT_TRUE(store) << problem;
        return store;
    }

    std::vector<notebook::NotebookJob> all(notebook::Store& store,
                                           const notebook::JobFilter& filter = {}) {
        std::vector<notebook::NotebookJob> jobs;
        // An empty string means success; any other text is the problem and fails the check.
        EXPECT_EQ(store.jobs(filter, jobs), "");
        return jobs;
    }

    TempDir dir_;
    std::vector<std::string> warnings_;
};

}  // namespace zjig::test
