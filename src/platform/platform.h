// SPDX-License-Identifier: GPL-3.0-or-later
// What the program needs of the operating system, in one place, so that the
// rest of the code is the same on Linux and on Windows. Paths and texts are
// UTF-8 everywhere; the Windows side converts them for the wide system calls,
// so a dump in "C:\Users\Иван\Дампы" is found like one in /home/ivan.
//
// Files are always binary: a flash image holds every byte value, and a text
// mode would turn LF into CR LF on writing and stop reading at the first 1Ah.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace zjig::platform {

// ---------------------------------------------------------------- errors
// Failures are errno values on both sides (the Windows side maps its own
// codes to them), so that the user reads the same reasons everywhere.
std::string errorText(int error);

// ---------------------------------------------------------------- files
enum class FileKind { Regular, Directory, Pipe, Device, Socket, Other };

struct FileStatus {
    FileKind kind = FileKind::Other;
    uint64_t size = 0;
    uint32_t permissions = 0;  // POSIX permission bits; 0 on Windows
};

// Why a file that is no regular file is refused ("is a directory, not a file").
const char* notRegularReason(FileKind kind);

// Opens an existing file for reading without blocking (a FIFO would wait for
// a writer) and insists on a regular file. -1 and `reason` when it cannot.
int openRegularForReading(const std::string& path, std::string& reason);
// Creates or truncates a regular file for writing, not through a link.
int createRegularForWriting(const std::string& path, std::string& reason);
// Whether the file opens for reading at all (without blocking).
bool opensForReading(const std::string& path);

// The status of an open file or of a path (without following a last link
// when `ownLink` is given: it is set when the path itself is a link).
bool fileStatus(int fd, FileStatus& out, int& error);
bool pathStatus(const std::string& path, FileStatus& out, int& error, bool* ownLink = nullptr);

// Reads up to `count` bytes: how many (0 at the end), or -1 with `error`.
long long readSome(int fd, void* bytes, size_t count, int& error);
// Writes all bytes, going on after an interruption; false with `error`.
bool writeAll(int fd, const void* bytes, size_t count, int& error);
// The file's bytes are on the disk, not only in the system's cache.
bool flushToDisk(int fd, int& error);
bool closeFile(int fd, int& error);
void closeFile(int fd);
// Gives a new file the permission bits of the one it replaces (POSIX only).
void copyPermissions(int fd, uint32_t permissions);

// Renames `from` over `to`, replacing `to` when it exists, in one step.
bool replaceFile(const std::string& from, const std::string& to, int& error);
bool removeFile(const std::string& path);
// Appends bytes to a file, creating it; false when it cannot be opened or
// written. Never blocks on a FIFO.
bool appendToFile(const std::string& path, const std::string& bytes);
// The path a link leads to, or the path itself.
std::string resolvedPath(const std::string& path);

// Makes a folder and the folders above it that are missing; the folder itself
// is made (or set) the user's alone: mode 0700 on POSIX. On Windows the
// user's own folders (%LOCALAPPDATA%) already keep others out. False with
// `error` when it cannot be made.
bool makePrivateFolder(const std::string& path, int& error);
// Creates an empty file readable and writable by its owner alone (0600 on
// POSIX) when it does not exist; an existing file is narrowed to that mode.
// False with `error` when neither can be done.
bool makePrivateFile(const std::string& path, int& error);

// The paths of the entries of `folder` whose names start with `prefix`.
std::vector<std::string> entriesStartingWith(const std::string& folder, const std::string& prefix);

// A new, empty file in the system's temporary folder whose name starts with
// `prefix`; its path, or empty when none could be made.
std::string makeTemporaryFile(const std::string& prefix);

// A path's separator when one must be added ("/" or "\\" already ending the
// path is left as it is).
std::string withSeparator(std::string dir);

// ---------------------------------------------------------------- program
// The folder of the running program, with a separator at the end.
std::string programFolder();
// The install's shared files (firmware, sample firmware): share/zentravox-jig/
// beside the bin folder on Linux; the program's own folder on Windows, where
// the program travels as one folder.
std::string installShareFolder();
// The user's own data folder for the program, with a separator at the end:
// $XDG_DATA_HOME/zentravox-jig/ (~/.local/share/... when unset) on Linux,
// %LOCALAPPDATA%\zentravox-jig\ on Windows. Empty when none is known.
std::string userDataFolder();

// The program's arguments, without its name, as UTF-8.
std::vector<std::string> commandLineArguments(int argc, char** argv);
// Standard output and error carry UTF-8 bytes unchanged (the memo is
// Russian and English), and the console shows them as UTF-8.
void prepareConsole();
// Whether the stream is a terminal (for a progress bar).
bool isTerminal(std::FILE* stream);
// Standard descriptors that are closed are opened on the null device, so no
// file the program opens later takes their place.
void guardStandardDescriptors();

// ---------------------------------------------------------------- time
// The local time of `when`.
std::tm localTime(std::time_t when);
// The UTC date and time of `when`; false when it is no date the system knows.
bool utcTime(std::time_t when, std::tm& out);

// ---------------------------------------------------------------- stop
// What stopped the program: the signal's number on POSIX; on Windows the
// console's Ctrl-C counts as SIGINT, Ctrl-Break as SIGTERM and the closing
// of the console, a log-off or a shutdown as SIGHUP.
enum StopKind : int { kStopNone = 0, kStopInterrupt = 2, kStopTerminate = 15, kStopHangUp = 1 };

// Installs the stop handlers: each sets `flag` and records its kind. A second
// interrupt while `flag` is set ends the process at once. A broken pipe is
// ignored: a closed standard output never stops an operation. When `wake` is
// given, a byte is written to a pipe whose read end it receives (POSIX only:
// -1 on Windows, where a window polls the flag).
void installStopHandlers(std::atomic<bool>& flag, std::atomic<int>& kind, int* wake);
// Sets `readerGone` on a broken pipe (SIGPIPE) instead of ignoring it; writes
// to the pipe still fail and are let go, and nothing is interrupted. Windows
// has no such signal: a failed write tells there.
void installBrokenPipeHandler(std::atomic<bool>& readerGone);

// ---------------------------------------------------------------- libraries
// A shared library loaded at run time (dlopen / LoadLibrary).
class SharedLibrary {
  public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads it; false and `error` (the system's words) when it cannot.
    bool load(const std::string& name, std::string& error);
    // A function of it, or null with `error`.
    void* symbol(const char* name, std::string& error) const;
    bool loaded() const { return handle_ != nullptr; }

  private:
    void* handle_ = nullptr;
};

#ifdef _WIN32
// UTF-8 and the UTF-16 of the wide Windows calls.
std::wstring widen(const std::string& text);
std::string narrow(const std::wstring& text);
// The errno value that says the same as a Windows error code (EIO when none
// fits), so that reasons read alike on both systems.
int errnoFromWindows(unsigned long code);
// The system's own text for a Windows error code, without the line end.
std::string windowsErrorText(unsigned long code);
#endif

}  // namespace zjig::platform
