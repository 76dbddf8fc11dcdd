// SPDX-License-Identifier: GPL-3.0-or-later
#include "notebook/archive.h"

#include <algorithm>
#include <vector>

#include "base/dump_check.h"
#include "base/files.h"
#include "base/sha256.h"
#include "notebook/notebook_job.h"
#include "platform/platform.h"

namespace zjig::notebook {

namespace {

// Keeps everything up to and including the last slash or backslash, so the result can be joined
// directly to a name. A bare name with no separator gives an empty string, meaning the current
// folder.
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string sha256Of(const LoadedFile& file) {
    return sha256Hex(file.bytes.data(), file.bytes.size());
}

// Writes the bytes to a new file beside `target` and renames it there, on
// the disk before it carries the name.
std::string writeNew(const std::string& target, const LoadedFile& file) {
    // The temporary file sits beside the target so that the later rename stays on the same disk.
    // The unique suffix keeps two writers of the same image from sharing a temporary file.
    const std::string temporary = target + ".new-" + newUid();
    int error = 0;
    if (!platform::makePrivateFile(temporary, error))
        return temporary + ": " + platform::errorText(error);
    std::string reason;
    const int fd = platform::createRegularForWriting(temporary, reason);
    if (fd < 0) {
        platform::removeFile(temporary);
        return temporary + ": " + reason;
    }
    // The bytes are flushed to disk before the rename. A crash can then leave only a stray
    // temporary file, never a target that has the right name and partial content.
    bool ok = platform::writeAll(fd, file.bytes.data(), file.bytes.size(), error) &&
              platform::flushToDisk(fd, error);
    // The file is closed even after a failed write or flush, and the close's own result is
    // combined with the earlier one. A failed close therefore also stops the rename.
    ok = platform::closeFile(fd, error) && ok;
    if (ok) ok = platform::replaceFile(temporary, target, error);
    if (!ok) {
        platform::removeFile(temporary);
        return target + ": " + platform::errorText(error);
    }
    return {};
}

// A write gives the chip an image of the chip's size: a longer file's first
// bytes, a shorter one's bytes and blank FFh after them. When those have
// the job's SHA-256, they are what the job wrote, and `file` becomes them.
bool asWritten(LoadedFile& file, uint64_t size, const std::string& sha256) {
    // Only a size that differs from the file is tried. When the sizes match, the caller's plain
    // hash has already failed, and the padded bytes would be the same. A zero size is rejected,
    // and so is a size over the checked limit, which keeps the buffer bounded.
    if (size == 0 || size == file.bytes.size() || size > kMaxCheckedBytes) return false;
    // For example, a 3-byte file with size 5 becomes its 3 bytes followed by FFh FFh. The same
    // file with size 2 keeps only its first 2 bytes.
    std::vector<uint8_t> written(
        file.bytes.begin(), file.bytes.begin() + static_cast<std::ptrdiff_t>(
                                                     std::min<uint64_t>(size, file.bytes.size())));
    written.resize(static_cast<size_t>(size), 0xFF);
    if (sha256Hex(written.data(), written.size()) != sha256) return false;
    file.bytes = std::move(written);
    file.size = size;
    return true;
}

}  // namespace

std::string archiveFolder(const std::string& notebookPath) {
    return platform::withSeparator(folderOf(notebookPath) + "archive");
}

std::string archivedPath(const std::string& archive, const std::string& sha256) {
    // The separator is taken from what withSeparator appends to a one-letter name, so the path
    // uses the platform's own separator.
    const std::string sep = platform::withSeparator("x").substr(1);
    // The first two and the next two hex characters choose the subfolders. A hash beginning "abcd"
    // lands at archive/ab/cd/abcd….bin.
    return platform::withSeparator(archive) + sha256.substr(0, 2) + sep + sha256.substr(2, 2) +
           sep + sha256 + ".bin";
}

bool isArchived(const std::string& archive, const std::string& sha256) {
    return platform::opensForReading(archivedPath(archive, sha256));
}

std::string archiveFile(const std::string& archive, const std::string& file, uint64_t size,
                        const std::string& sha256) {
    // The hash is checked first because its characters become folder names and a file name below.
    if (!isSha256Text(sha256)) return "no SHA-256 to keep " + file + " by";
    const std::string target = archivedPath(archive, sha256);
    // A file already there is left untouched: its name is its content.
    if (platform::opensForReading(target)) return {};
    LoadedFile loaded;
    if (std::string why = readRegularFile(file, kMaxCheckedBytes, loaded); !why.empty())
        return fileProblem(file, why);
    // The loaded size differs from the bytes read when the file is over the read limit. Hashing
    // only the bytes read would then describe a different file.
    if (loaded.size != loaded.bytes.size())
        return fileProblem(file, "larger than an image the notebook keeps");
    if (sha256Of(loaded) != sha256 && !asWritten(loaded, size, sha256))
        return file + ": changed since the job, not kept in the archive";
    int error = 0;
    // The folders are made outermost first: the archive, then ab, then ab/cd. Each must exist
    // before the next one is created inside it.
    for (const std::string& folder :
         {archive, platform::withSeparator(archive) + sha256.substr(0, 2), folderOf(target)})
        if (!platform::makePrivateFolder(folder, error))
            return folder + ": " + platform::errorText(error);
    return writeNew(target, loaded);
}

std::string restoreArchived(const std::string& archive, const std::string& sha256,
                            const std::string& target) {
    const std::string source = archivedPath(archive, sha256);
    LoadedFile loaded;
    if (std::string why = readRegularFile(source, kMaxCheckedBytes, loaded); !why.empty())
        return fileProblem(source, why);
    // The bytes are checked again on restore, so a damaged archived file is never handed out as
    // the job's image.
    if (loaded.size != loaded.bytes.size() || sha256Of(loaded) != sha256)
        return source + ": its bytes no longer have their SHA-256 (the archive is damaged)";
    DumpFile out;
    if (std::string why = out.open(target); !why.empty()) return why;
    if (!out.write(loaded.bytes.data(), loaded.bytes.size())) {
        // On a failed write the partial output is discarded, so the target is never left short.
        out.discard();
        return fileProblem(target, out.lastError());
    }
    return out.commit();
}

bool removeArchived(const std::string& archive, const std::string& sha256) {
    // Without the text check, a malformed hash could form a path outside the archive's layout.
    return isSha256Text(sha256) && platform::removeFile(archivedPath(archive, sha256));
}

}  // namespace zjig::notebook
