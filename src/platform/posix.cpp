// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux (POSIX) side of the platform layer.
#ifndef _WIN32

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/platform.h"

namespace zjig::platform {

std::string errorText(int error) { return std::strerror(error); }

namespace {

// Maps the type bits of a mode to a FileKind: character and block devices both count as Device.
// Because stat and fstat follow links, a symbolic link never reaches this, and anything unlisted
// is Other.
FileKind kindOf(mode_t mode) {
    if (S_ISREG(mode)) return FileKind::Regular;
    if (S_ISDIR(mode)) return FileKind::Directory;
    if (S_ISFIFO(mode)) return FileKind::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
    if (S_ISSOCK(mode)) return FileKind::Socket;
    return FileKind::Other;
}

FileStatus statusOf(const struct stat& st) {
    FileStatus out;
    out.kind = kindOf(st.st_mode);
    out.size = static_cast<uint64_t>(st.st_size);
    // The mask keeps the setuid, setgid and sticky bits and the rwx bits, and drops the type bits.
    // A regular file with mode 0100644 gives 0644.
    out.permissions = st.st_mode & 07777;
    return out;
}

// Opens without blocking (a FIFO would wait for a writer), then insists on a
// regular file and makes the descriptor blocking again.
int openRegular(const std::string& path, int flags, std::string& reason) {
    // O_CLOEXEC keeps the descriptor out of any child process. The 0666 mode matters only with
    // O_CREAT and is narrowed by the umask.
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        reason = errorText(errno);
        return -1;
    }
    struct stat st {};
    // fstat looks at the descriptor, not the path, so the kind is checked on the very file that
    // was opened.
    if (::fstat(fd, &st) != 0) {
        reason = errorText(errno);
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        reason = notRegularReason(kindOf(st.st_mode));
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // By here O_NONBLOCK has been cleared, so the caller's later reads and writes wait as usual.
    return fd;
}

}  // namespace

int openRegularForReading(const std::string& path, std::string& reason) {
    return openRegular(path, O_RDONLY, reason);
}

int createRegularForWriting(const std::string& path, std::string& reason) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the
    // file is never written through a link.
    return openRegular(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, reason);
}

bool opensForReading(const std::string& path) {
    // No kind is checked here, so a readable folder or a FIFO with no writer also answers true.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool fileStatus(int fd, FileStatus& out, int& error) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
        return false;
    }
    out = statusOf(st);
    return true;
}

bool pathStatus(const std::string& path, FileStatus& out, int& error, bool* ownLink) {
    struct stat st {};
    // stat follows links, so kind and size are the target's. lstat then looks only at the path
    // itself, and ownLink is false when lstat fails.
    if (::stat(path.c_str(), &st) != 0) {
        error = errno;
        return false;
    }
    out = statusOf(st);
    if (ownLink) {
        struct stat own {};
        *ownLink = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    }
    return true;
}

long long readSome(int fd, void* bytes, size_t count, int& error) {
    while (true) {
        // Retries when a signal interrupts the call. A short read is returned as it is, and 0
        // means the end of the file.
        const ssize_t n = ::read(fd, bytes, count);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        error = errno;
        return -1;
    }
}

bool writeAll(int fd, const void* bytes, size_t count, int& error) {
    const auto* from = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < count) {
        // write may take fewer bytes than asked. With 10 bytes and a first write of 6, the next
        // call sends the remaining 4 from from + 6.
        const ssize_t n = ::write(fd, from + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool flushToDisk(int fd, int& error) {
    // fsync returns only after the file's data has reached the device.
    if (::fsync(fd) == 0) return true;
    error = errno;
    return false;
}

bool closeFile(int fd, int& error) {
    if (::close(fd) == 0) return true;
    error = errno;
    return false;
}

// The result of fchmod is not looked at; the mask drops any type bits a caller passes along.
void copyPermissions(int fd, uint32_t permissions) {
    ::fchmod(fd, static_cast<mode_t>(permissions & 07777));
}

bool replaceFile(const std::string& from, const std::string& to, int& error) {
    // rename replaces the target in one step within one file system. Across file systems it fails
    // with EXDEV.
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    error = errno;
    return false;
}

bool appendToFile(const std::string& path, const std::string& bytes) {
    // Not blocking: a FIFO in the log's place without a reader fails at once.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return false;
    int error = 0;
    const bool written = writeAll(fd, bytes.data(), bytes.size(), error);
    // closeFile runs first, so the descriptor is closed even after a failed write. The result is
    // true only when both the write and the close succeed.
    return closeFile(fd, error) && written;
}

bool removeFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string resolvedPath(const std::string& path) {
    std::error_code ec;
    // canonical resolves every link and every "." and "..", and it needs the path to exist. On any
    // error the input comes back unchanged.
    const auto real = std::filesystem::canonical(path, ec);
    return ec ? path : real.string();
}

bool makePrivateFolder(const std::string& path, int& error) {
    std::error_code ec;
    const std::filesystem::path folder(path);
    // Parents are made first with their errors ignored; the mkdir below reports the failure. For
    // "/a/b/c" this makes "/a/b", then "/a/b/c" with mode 0700.
    if (folder.has_parent_path() && folder.parent_path() != folder)
        std::filesystem::create_directories(folder.parent_path(), ec);
    // EEXIST is accepted so that an existing folder passes. The stat that follows refuses a file
    // of that name with ENOTDIR.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        error = errno;
        return false;
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
        return false;
    }
    // Runs only when group or other bits are set. For example 0755 becomes 0700, and the & 0700
    // also drops the type bits.
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 0700) != 0) {
        error = errno;
        return false;
    }
    return true;
}

bool makePrivateFile(const std::string& path, int& error) {
    // There is no O_TRUNC, so an existing file keeps its content. 0600 applies only on creation,
    // and O_NONBLOCK makes a FIFO without a reader fail with ENXIO instead of waiting.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0600);
    if (fd < 0) {
        error = errno;
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    // An existing 0644 file becomes 0600.
    if (ok && (st.st_mode & 077) != 0) ok = ::fchmod(fd, st.st_mode & 0700) == 0;
    if (!ok) error = errno;
    ::close(fd);
    return ok;
}

std::vector<std::string> entriesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> found;
    std::error_code ec;
    // An empty folder means the current one. The loop stops at the first error and returns what it
    // found so far, in the order the file system gives.
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
         !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(it->path().string());
    return found;
}

std::string makeTemporaryFile(const std::string& prefix) {
    std::error_code ec;
    const auto dir = std::filesystem::temp_directory_path(ec);
    if (ec) return {};
    // mkstemp replaces the six trailing X's in place and creates the file with mode 0600, failing
    // rather than reusing an existing name.
    std::string pattern = (dir / (prefix + "XXXXXX")).string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return {};
    ::close(fd);
    return pattern;
}

std::string withSeparator(std::string dir) {
    // An empty string becomes "/".
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

// ---------------------------------------------------------------- program

std::string programFolder() {
    char path[4096];
    // readlink writes no terminating NUL, so n is the length. If /proc is not mounted, the
    // fallback is "./".
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "./";
    const std::string text(path, static_cast<size_t>(n));
    const auto slash = text.rfind('/');
    // The slash is kept: "/usr/bin/zjig" gives "/usr/bin/".
    return slash == std::string::npos ? "./" : text.substr(0, slash + 1);
}

// "/usr/bin/" gives "/usr/bin/../share/zentravox-jig/".
std::string installShareFolder() { return programFolder() + "../share/zentravox-jig/"; }

std::string userDataFolder() {
    // Only an absolute XDG_DATA_HOME counts, as the XDG rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
        return withSeparator(xdg) + "zentravox-jig/";
    // HOME too counts only when it is absolute.
    if (const char* home = std::getenv("HOME"); home && *home == '/')
        return withSeparator(home) + ".local/share/zentravox-jig/";
    return {};
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    // argc can be 0 when a program is started with an empty argv.
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
}

// POSIX consoles take the bytes as they are, so nothing needs to change.
void prepareConsole() {}

bool isTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

void guardStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        // F_GETFD fails with EBADF only for a closed descriptor; an open one, or any other error,
        // is skipped.
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // open() takes the lowest free number, which is this one.
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// ---------------------------------------------------------------- time

std::tm localTime(std::time_t when) {
    std::tm local{};
    ::localtime_r(&when, &local);
    return local;
}

bool utcTime(std::time_t when, std::tm& out) { return ::gmtime_r(&when, &out) != nullptr; }

// ---------------------------------------------------------------- stop

namespace {
// Set once before the handlers are installed; read by them.
std::atomic<bool>* stopFlag = nullptr;
std::atomic<int>* stopKind = nullptr;
// Stays -1 unless installStopHandlers was given wake and the pipe could be made.
int wakeWrite = -1;

extern "C" void onStopSignal(int signo) {
    // On a second SIGINT the default disposition is restored and the signal raised again, so the
    // process ends as killed by SIGINT.
    if (signo == SIGINT && stopFlag->load()) {
        // The second Ctrl-C: the user does not want to wait for the closing bytes.
        std::signal(SIGINT, SIG_DFL);
        std::raise(SIGINT);
        return;
    }
    // The kind is stored before the flag, so code that sees the flag already finds the kind.
    stopKind->store(signo);
    stopFlag->store(true);
    // The pipe is non-blocking, so a full pipe never stalls the handler. The byte's value carries
    // nothing, and a failed write is let go.
    if (wakeWrite >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeWrite, &byte, 1);
    }
}
}  // namespace

void installStopHandlers(std::atomic<bool>& flag, std::atomic<int>& kind, int* wake) {
    // The handler dereferences these pointers, so they are set before any sigaction.
    stopFlag = &flag;
    stopKind = &kind;
    if (wake) {
        int fds[2];
        // pipe2 sets close-on-exec and non-blocking on both ends in one call.
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            wakeWrite = fds[1];
            *wake = fds[0];
        } else {
            *wake = -1;
        }
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls restart: every wait of the program looks at
    // the flag on its own within a short slice.
    action.sa_flags = SA_RESTART;
    // The signal number is stored as the kind: on Linux SIGINT, SIGTERM and SIGHUP are 2, 15 and
    // 1, the values of StopKind.
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) sigaction(signo, &action, nullptr);
    // A reader that goes away (`zjig ... | head`) must not end the program in
    // the middle of a JIG exchange: writes to it fail and are let go, and the
    // operation runs to its end with its closing bytes and its files.
    ::signal(SIGPIPE, SIG_IGN);
}

namespace {
std::atomic<bool>* readerGoneFlag = nullptr;

extern "C" void onBrokenPipe(int) { readerGoneFlag->store(true); }
}  // namespace

// Called after installStopHandlers, this replaces its SIG_IGN for SIGPIPE.
void installBrokenPipeHandler(std::atomic<bool>& readerGone) {
    readerGoneFlag = &readerGone;
    struct sigaction action {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

// ---------------------------------------------------------------- libraries

SharedLibrary::~SharedLibrary() {
    if (handle_) ::dlclose(handle_);
}

bool SharedLibrary::load(const std::string& name, std::string& error) {
    // RTLD_NOW resolves all symbols at load, so a missing one fails here rather than at its first
    // call. RTLD_LOCAL keeps the library's symbols from libraries loaded later.
    handle_ = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_) return true;
    const char* why = ::dlerror();
    error = why ? why : name + ": cannot be loaded";
    return false;
}

void* SharedLibrary::symbol(const char* name, std::string& error) const {
    ::dlerror();
    void* sym = handle_ ? ::dlsym(handle_, name) : nullptr;
    if (!sym) {
        const char* why = ::dlerror();
        error = why ? std::string(why) : std::string(name) + " is missing";
    }
    return sym;
}

}  // namespace zjig::platform

#endif  // !_WIN32
