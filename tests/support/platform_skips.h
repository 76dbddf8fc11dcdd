// SPDX-License-Identifier: GPL-3.0-or-later
// What some tests need of the system that Windows does not have: a FIFO in
// the file system, and a per-process file-size limit that stands for a full
// disk. Such a test starts with the matching ZJIG_SKIP_... line, which skips
// it on Windows with the reason; the helpers below stay callable there.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#endif

#ifdef _WIN32
#define ZJIG_SKIP_WITHOUT_FIFOS() \
    GTEST_SKIP() << "Windows has no FIFOs in its file system to refuse"
#define ZJIG_SKIP_WITHOUT_FILE_SIZE_LIMIT() \
    GTEST_SKIP() << "Windows has no per-process file-size limit to stand for a full disk"
#define ZJIG_SKIP_WITHOUT_POSIX(why) GTEST_SKIP() << why
#else
#define ZJIG_SKIP_WITHOUT_FIFOS() static_cast<void>(0)
#define ZJIG_SKIP_WITHOUT_FILE_SIZE_LIMIT() static_cast<void>(0)
#define ZJIG_SKIP_WITHOUT_POSIX(why) static_cast<void>(0)
#endif

namespace zjig::test {

// Makes a FIFO at `path` (never on Windows).
inline bool makeFifo(const std::string& path) {
#ifdef _WIN32
    static_cast<void>(path);
    return false;
#else
    return ::mkfifo(path.c_str(), 0600) == 0;
#endif
}

// While it lives, no file of the process may grow beyond `bytes`: a write
// past it fails as on a full disk (EFBIG) instead of ending the process.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(uint64_t bytes) {
#ifndef _WIN32
        active_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
        if (!active_) return;
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old_;
        small.rlim_cur = static_cast<rlim_t>(bytes);
        active_ = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
#else
        static_cast<void>(bytes);
#endif
    }
    ~FileSizeLimit() {
#ifndef _WIN32
        if (active_) ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
#endif
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

  private:
    bool active_ = false;
#ifndef _WIN32
    struct rlimit old_ {};
    void (*oldHandler_)(int) = SIG_DFL;
#endif
};

// Sets or (with nullptr) removes an environment variable.
inline void setEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    ::_putenv_s(name, value ? value : "");
#else
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
#endif
}

}  // namespace zjig::test
