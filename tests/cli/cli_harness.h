// SPDX-License-Identifier: GPL-3.0-or-later
// Runs zjig in process, in a temporary current directory with a data folder
// (and so a bench notebook) of its own, and keeps what it printed and its
// exit status.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/runtime.h"
#include "support/scratch_home.h"
#include "support/temp_dir.h"

namespace zjig::test {

struct CliResult {
    int code;
    std::string out, err;

    // Standard error without the "info:" lines (a dump's or an image's size
    // and SHA-256), which every read and write prints: its warnings and errors.
    std::string problems() const {
        std::string kept;
        std::istringstream in(err);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("info: ", 0) != 0) kept += line + "\n";
        return kept;
    }
};

inline std::string readAndClose(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    std::fclose(f);
    return text;
}

// The lines of zjig's output (LF line ends).
inline std::vector<std::string> outputLines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

inline bool hasLine(const std::string& text, const std::string& line) {
    const auto all = outputLines(text);
    return std::find(all.begin(), all.end(), line) != all.end();
}

class CliFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        oldCwd_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        // Each test's jobs in a notebook of its own: one test's reads are
        // never "seen before" by the next.
        setEnvironment(kDataHomeVariable, dataHome().c_str());
    }
    void TearDown() override {
        setEnvironment(kDataHomeVariable, scratchDataHome().c_str());
        std::filesystem::current_path(oldCwd_);
    }

    // The data folder zjig uses in this test (outside its current folder,
    // whose files some tests count), and its default notebook.
    std::string dataHome() const { return (home_.path() / "data-home").string(); }
    std::string defaultNotebook() const {
        return (home_.path() / "data-home" / "zentravox-jig" / "notebook.sqlite").string();
    }

    CliResult zjig(std::vector<std::string> args) {
        std::FILE* out = std::tmpfile();
        std::FILE* err = std::tmpfile();
        CliResult r;
        r.code = cli::runCli(args, out, err);
        r.out = readAndClose(out);
        r.err = readAndClose(err);
        return r;
    }

    TempDir dir_;
    TempDir home_;
    std::filesystem::path oldCwd_;
};

}  // namespace zjig::test
