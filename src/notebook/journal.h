// SPDX-License-Identifier: GPL-3.0-or-later
// The notebook's journal: when the database cannot take a job (a disk full,
// a file another program locks too long, a folder made read-only), the job
// is appended as one line to a text file beside it, and the next start that
// opens the database takes the lines in. One line per job, so that two
// programs appending at once never mix their records, and a line torn by a
// crash costs that job alone.
//
// A line: "zjig-job 1" then TAB-separated KEY=VALUE fields; in a value, a
// backslash is "\\" and every byte below 20h is "\xHH".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notebook/notebook_job.h"

namespace zjig::notebook {

class Store;

// The journal of the notebook at `notebookPath`: beside it, ".journal" added.
std::string journalPath(const std::string& notebookPath);

// The job's line, LF included.
std::string journalLine(const NotebookJob& job);
// A line without its LF; empty with `why` when it holds no job.
std::optional<NotebookJob> parseJournalLine(std::string_view line, std::string& why);

// Appends the job's line (the file the user's alone). The problem, or empty.
std::string appendToJournal(const std::string& journal, const NotebookJob& job);

struct JournalImport {
    size_t imported = 0;  // jobs new to the database
    std::vector<std::string> warnings;
};
// Takes every journal line of the notebook into `store` and removes the
// journal once they are in. The journal is first renamed, so that a job
// appended meanwhile goes to a new journal; a renamed journal that a crash
// left behind is taken in too. A job already there (same uid) is kept once.
JournalImport importJournal(Store& store, const std::string& journal);

}  // namespace zjig::notebook
