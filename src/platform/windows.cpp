// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows side of the platform layer. Paths arrive as UTF-8 and go to the
// wide system calls; descriptors are the C runtime's, always in binary mode.
#ifdef _WIN32

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// Must follow windows.h.
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/platform.h"

namespace zjig::platform {

std::wstring widen(const std::string& text) {
    if (text.empty()) return {};
    const int n =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0)
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                              n);
    return out;
}

std::string narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int n = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                              nullptr, nullptr);
    return out;
}

int errnoFromWindows(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_NAME:
        case ERROR_MOD_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        default:
            return EIO;
    }
}

std::string windowsErrorText(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (n > 0 && buffer) text = narrow(std::wstring(buffer, n));
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() &&
           (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    if (text.empty()) text = "system error " + std::to_string(code);
    return text;
}

std::string errorText(int error) { return std::strerror(error); }

namespace {

FileKind kindOf(unsigned short mode) {
    switch (mode & _S_IFMT) {
        case _S_IFREG:
            return FileKind::Regular;
        case _S_IFDIR:
            return FileKind::Directory;
        case _S_IFIFO:
            return FileKind::Pipe;
        case _S_IFCHR:
            return FileKind::Device;
        default:
            return FileKind::Other;
    }
}

FileStatus statusOf(const struct _stat64& st) {
    FileStatus out;
    out.kind = kindOf(st.st_mode);
    out.size = static_cast<uint64_t>(st.st_size);
    return out;
}

// The C runtime's stat refuses a folder named with a separator at its end
// ("C:\dumps\"); the system's own attributes do not.
bool isDirectory(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opens and insists on a regular file. A directory is refused before the
// open, which Windows answers for directories with a mere "Permission denied".
int openRegular(const std::string& path, int flags, std::string& reason) {
    const std::wstring wide = widen(path);
    if (isDirectory(wide)) {
        reason = notRegularReason(FileKind::Directory);
        return -1;
    }
    const int fd = ::_wopen(wide.c_str(), flags | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        reason = errorText(errno);
        return -1;
    }
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0) {
        reason = errorText(errno);
        ::_close(fd);
        return -1;
    }
    if (kindOf(st.st_mode) != FileKind::Regular) {
        reason = notRegularReason(kindOf(st.st_mode));
        ::_close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

int openRegularForReading(const std::string& path, std::string& reason) {
    return openRegular(path, _O_RDONLY, reason);
}

int createRegularForWriting(const std::string& path, std::string& reason) {
    return openRegular(path, _O_WRONLY | _O_CREAT | _O_TRUNC, reason);
}

bool opensForReading(const std::string& path) {
    const int fd = ::_wopen(widen(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) return false;
    ::_close(fd);
    return true;
}

bool fileStatus(int fd, FileStatus& out, int& error) {
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0) {
        error = errno;
        return false;
    }
    out = statusOf(st);
    return true;
}

bool pathStatus(const std::string& path, FileStatus& out, int& error, bool* ownLink) {
    const std::wstring wide = widen(path);
    struct _stat64 st {};
    if (isDirectory(wide)) {
        out = FileStatus{};
        out.kind = FileKind::Directory;
    } else if (::_wstat64(wide.c_str(), &st) == 0) {
        out = statusOf(st);
    } else {
        error = errno;
        return false;
    }
    // A link is replaced as itself on Windows: rename moves the new file
    // over the link, which is what a technician expects of a dump's name.
    if (ownLink) *ownLink = false;
    return true;
}

long long readSome(int fd, void* bytes, size_t count, int& error) {
    const unsigned chunk = static_cast<unsigned>(std::min<size_t>(count, INT_MAX));
    const int n = ::_read(fd, bytes, chunk);
    if (n >= 0) return n;
    error = errno;
    return -1;
}

bool writeAll(int fd, const void* bytes, size_t count, int& error) {
    const auto* from = static_cast<const uint8_t*>(bytes);
    size_t done = 0;
    while (done < count) {
        const unsigned chunk = static_cast<unsigned>(std::min<size_t>(count - done, INT_MAX));
        const int n = ::_write(fd, from + done, chunk);
        if (n < 0) {
            error = errno;
            return false;
        }
        if (n == 0) {
            error = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool flushToDisk(int fd, int& error) {
    if (::_commit(fd) == 0) return true;
    error = errno;
    return false;
}

bool closeFile(int fd, int& error) {
    if (::_close(fd) == 0) return true;
    error = errno;
    return false;
}

void copyPermissions(int, uint32_t) {}

bool replaceFile(const std::string& from, const std::string& to, int& error) {
    // rename() of the C runtime refuses an existing target; this replaces it
    // in one step and returns only when the move is on the disk.
    if (::MoveFileExW(widen(from).c_str(), widen(to).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    error = errnoFromWindows(::GetLastError());
    return false;
}

bool appendToFile(const std::string& path, const std::string& bytes) {
    const int fd =
        ::_wopen(widen(path).c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
    if (fd < 0) return false;
    int error = 0;
    const bool written = writeAll(fd, bytes.data(), bytes.size(), error);
    return closeFile(fd, error) && written;
}

bool removeFile(const std::string& path) { return ::DeleteFileW(widen(path).c_str()) != 0; }

std::string resolvedPath(const std::string& path) { return path; }

std::vector<std::string> entriesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> found;
    std::error_code ec;
    const std::wstring widePrefix = widen(prefix);
    for (std::filesystem::directory_iterator it(widen(folder.empty() ? "." : folder), ec), end;
         !ec && it != end; it.increment(ec))
        if (it->path().filename().wstring().rfind(widePrefix, 0) == 0)
            found.push_back(narrow(it->path().wstring()));
    return found;
}

bool makePrivateFolder(const std::string& path, int& error) {
    std::error_code ec;
    const std::filesystem::path folder(widen(path));
    std::filesystem::create_directories(folder, ec);
    if (std::filesystem::is_directory(folder, ec)) return true;
    error = ec ? EACCES : ENOTDIR;
    return false;
}

bool makePrivateFile(const std::string& path, int& error) {
    const int fd = ::_wopen(widen(path).c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                            _S_IREAD | _S_IWRITE);
    if (fd < 0) {
        error = errno;
        return false;
    }
    ::_close(fd);
    return true;
}

std::string makeTemporaryFile(const std::string& prefix) {
    wchar_t dir[MAX_PATH + 1];
    const DWORD n = ::GetTempPathW(MAX_PATH + 1, dir);
    if (n == 0 || n > MAX_PATH) return {};
    // GetTempFileNameW takes the first three letters of the prefix.
    wchar_t file[MAX_PATH + 1];
    if (::GetTempFileNameW(dir, widen(prefix).c_str(), 0, file) == 0) return {};
    return narrow(file);
}

std::string withSeparator(std::string dir) {
    if (dir.empty() || (dir.back() != '\\' && dir.back() != '/')) dir += '\\';
    return dir;
}

// ---------------------------------------------------------------- program

std::string programFolder() {
    std::wstring path(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return ".\\";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        // A long path was cut: ask again with room for it.
        if (path.size() >= 32768) return ".\\";
        path.resize(path.size() * 2);
    }
    const std::string text = narrow(path);
    const auto slash = text.find_last_of("\\/");
    return slash == std::string::npos ? ".\\" : text.substr(0, slash + 1);
}

std::string installShareFolder() { return programFolder(); }

std::string userDataFolder() {
    const wchar_t* local = ::_wgetenv(L"LOCALAPPDATA");
    if (!local || !*local) return {};
    return withSeparator(narrow(local)) + "zentravox-jig\\";
}

std::vector<std::string> commandLineArguments(int argc, char** argv) {
    // The narrow argv of Windows is in the ANSI code page, which cannot hold
    // every name a technician gives a dump: the wide command line can.
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide)
        return argc < 1 ? std::vector<std::string>{}
                        : std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) args.push_back(narrow(wide[i]));
    ::LocalFree(wide);
    return args;
}

void prepareConsole() {
    ::SetConsoleOutputCP(CP_UTF8);
    ::SetConsoleCP(CP_UTF8);
    // The bytes go out as they are: UTF-8, lines ending in LF as on Linux.
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
}

bool isTerminal(std::FILE* stream) {
    // _isatty also says yes for NUL; only a console takes a progress bar.
    const intptr_t handle = ::_get_osfhandle(::_fileno(stream));
    DWORD mode = 0;
    return handle != -1 && ::GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

void guardStandardDescriptors() {
    const DWORD ids[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int fd = 0; fd <= 2; ++fd) {
        const HANDLE h = ::GetStdHandle(ids[fd]);
        if (h != nullptr && h != INVALID_HANDLE_VALUE) continue;
        const int opened = ::_wopen(L"NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::_dup2(opened, fd);
            ::_close(opened);
        }
    }
}

// ---------------------------------------------------------------- time

std::tm localTime(std::time_t when) {
    std::tm local{};
    ::localtime_s(&local, &when);
    return local;
}

bool utcTime(std::time_t when, std::tm& out) { return ::gmtime_s(&out, &when) == 0; }

// ---------------------------------------------------------------- stop

namespace {
std::atomic<bool>* stopFlag = nullptr;
std::atomic<int>* stopKind = nullptr;

// How long a closing console waits for the running operation to send its
// closing bytes; Windows ends the process five seconds after the close.
constexpr DWORD kCloseGraceMs = 4500;

BOOL WINAPI onConsoleControl(DWORD type) {
    switch (type) {
        case CTRL_C_EVENT:
            // The second Ctrl-C: the default handler ends the process at once.
            if (stopFlag->load()) return FALSE;
            stopKind->store(kStopInterrupt);
            stopFlag->store(true);
            return TRUE;
        case CTRL_BREAK_EVENT:
            stopKind->store(kStopTerminate);
            stopFlag->store(true);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            stopKind->store(kStopHangUp);
            stopFlag->store(true);
            // The process ends when this returns: give the stop its time. A
            // program that finishes first ends this thread with it.
            ::Sleep(kCloseGraceMs);
            return TRUE;
        default:
            return FALSE;
    }
}
}  // namespace

void installStopHandlers(std::atomic<bool>& flag, std::atomic<int>& kind, int* wake) {
    stopFlag = &flag;
    stopKind = &kind;
    if (wake) *wake = -1;
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

void installBrokenPipeHandler(std::atomic<bool>&) {}

// ---------------------------------------------------------------- libraries

SharedLibrary::~SharedLibrary() {
    if (handle_) ::FreeLibrary(static_cast<HMODULE>(handle_));
}

bool SharedLibrary::load(const std::string& name, std::string& error) {
    const std::wstring wide = widen(name);
    const bool hasFolder = name.find_first_of("\\/") != std::string::npos;
    // A bare name is looked for in the program's folder and the system's,
    // never in the current folder, where the technician's dumps lie.
    const DWORD flags =
        hasFolder ? LOAD_WITH_ALTERED_SEARCH_PATH : LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    HMODULE module = ::LoadLibraryExW(wide.c_str(), nullptr, flags);
    if (!module) {
        error = name + ": " + windowsErrorText(::GetLastError());
        return false;
    }
    handle_ = module;
    return true;
}

void* SharedLibrary::symbol(const char* name, std::string& error) const {
    FARPROC proc = handle_ ? ::GetProcAddress(static_cast<HMODULE>(handle_), name) : nullptr;
    if (!proc) {
        error = std::string(name) + " is missing";
        return nullptr;
    }
    void* sym = nullptr;
    static_assert(sizeof sym == sizeof proc);
    std::memcpy(&sym, &proc, sizeof sym);
    return sym;
}

}  // namespace zjig::platform

#endif  // _WIN32
