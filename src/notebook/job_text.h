// SPDX-License-Identifier: GPL-3.0-or-later
// A notebook's jobs as text for people and programs: one line each for a
// listing, JSON and CSV for scripts and spreadsheets, "key: value" lines for
// one job, and a page of HTML for the customer or the warranty file. Every
// text taken from a job is escaped for where it goes.
#pragma once

#include <string>
#include <vector>

#include "notebook/notebook_job.h"

namespace zjig::notebook {

// "412  2026-12-01T15:30:05Z  ene read  LA-D802P  succeeded  1a2b3c4d5e6f  dump.bin"
std::string listingLine(const NotebookJob& job);
std::string listingHeader();

// One JSON object, on one line.
std::string jobJson(const NotebookJob& job);
std::string csvHeader();
std::string csvRow(const NotebookJob& job);

// "id: 412", "board: LA-D802P" ...
std::vector<std::string> jobDetails(const NotebookJob& job);

// A whole HTML page, its styles inside. `archived` tells for the content and
// the chip before whether the archive holds a copy.
std::string jobReportHtml(const NotebookJob& job, bool contentArchived, bool beforeArchived);

std::string jsonEscaped(const std::string& text);
std::string htmlEscaped(const std::string& text);
std::string csvField(const std::string& text);

}  // namespace zjig::notebook
