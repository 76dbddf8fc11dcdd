// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "platform/platform.h"

namespace zjig {

namespace {

std::string bytesText(uint64_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

}  // namespace

std::string fileProblem(const std::string& path, const std::string& reason) {
    return path + ": " + reason;
}

std::string readRegularFile(const std::string& path, size_t limit, LoadedFile& out) {
    out = {};
    std::string reason;
    const int fd = platform::openRegularForReading(path, reason);
    if (fd < 0) return reason;
    platform::FileStatus st;
    int error = 0;
    platform::fileStatus(fd, st, error);
    const uint64_t known = st.size;
    out.bytes.reserve(static_cast<size_t>(std::min<uint64_t>(limit, known)));
    uint64_t beyond = 0;  // bytes past the limit, counted, not kept
    std::vector<uint8_t> chunk(64 * 1024);
    while (true) {
        const long long n = platform::readSome(fd, chunk.data(), chunk.size(), error);
        if (n < 0) {
            reason = platform::errorText(error);
            break;
        }
        if (n == 0) break;
        const size_t keep = std::min(static_cast<size_t>(n), limit - out.bytes.size());
        out.bytes.insert(out.bytes.end(), chunk.begin(),
                         chunk.begin() + static_cast<std::ptrdiff_t>(keep));
        beyond += static_cast<size_t>(n) - keep;
        // Past the limit a regular file's size tells the rest; files that
        // report no size (the kernel's own) are counted to their end.
        if (out.bytes.size() == limit && known > limit) {
            beyond = known - limit;
            break;
        }
    }
    platform::closeFile(fd);
    if (!reason.empty()) {
        out = {};
        return reason;
    }
    out.size = out.bytes.size() + beyond;
    return {};
}

std::string loadImage(const std::string& path, size_t limit, LoadedFile& out) {
    const std::string reason = readRegularFile(path, limit, out);
    if (!reason.empty()) return reason;
    if (out.size == 0) return "the file is empty";
    return {};
}

std::string imageSizeWarning(const std::string& path, uint64_t size, uint64_t deviceSize,
                             uint8_t padByte, const std::string& memory) {
    if (size == deviceSize) return {};
    char pad[8];
    std::snprintf(pad, sizeof pad, "%02X", padByte);
    if (size < deviceSize)
        return path + " is " + bytesText(size) + ", " + bytesText(deviceSize - size) +
               " shorter than " + memory + " (" + bytesText(deviceSize) +
               "); the rest is padded with " + pad + ".";
    return path + " is " + bytesText(size) + ", " + bytesText(size - deviceSize) + " longer than " +
           memory + " (" + bytesText(deviceSize) + "); the bytes beyond it are dropped.";
}

// ---------------------------------------------------------------------------

DumpFile::~DumpFile() {
    if (isOpen()) abandon();
}

void DumpFile::closeFd() {
    if (fd_ >= 0) platform::closeFile(fd_);
    fd_ = -1;
}

namespace {
// The longest name of one folder entry on the systems the program runs on.
constexpr size_t kLongestEntryName = 255;

// A name of its own for a read's blocks, for a FILE whose name leaves no
// room for the suffix.
std::string temporaryPartName(const std::string& target) {
    static std::mt19937_64 random{std::random_device{}()};
    char name[40];
    std::snprintf(name, sizeof name, ".zjig-read-%016llx",
                  static_cast<unsigned long long>(random()));
    const std::filesystem::path folder = std::filesystem::path(target).parent_path();
    return (folder / (std::string(name) + kPartSuffix)).string();
}
}  // namespace

std::string DumpFile::open(const std::string& path) {
    closeFd();
    path_ = path;
    target_ = path;
    part_.clear();
    written_ = 0;
    lastError_.clear();
    if (path.empty()) return "no file name given";
    platform::FileStatus st;
    int error = 0;
    bool isLink = false;
    existed_ = platform::pathStatus(path, st, error, &isLink);
    if (existed_ && st.kind != platform::FileKind::Regular)
        return fileProblem(path, platform::notRegularReason(st.kind));
    // A link to a dump is replaced where it points, as writing through it would.
    if (existed_ && isLink) target_ = platform::resolvedPath(path);
    // A legal name may leave no room for the suffix: the blocks then go to
    // a temporary name in the same folder, which replaces FILE all the same.
    const std::string entry = std::filesystem::path(target_).filename().string();
    part_ = entry.size() + std::strlen(kPartSuffix) > kLongestEntryName ? temporaryPartName(target_)
                                                                        : target_ + kPartSuffix;
    std::string reason;
    fd_ = platform::createRegularForWriting(part_, reason);
    if (fd_ < 0) {
        const std::string problem = fileProblem(part_, reason);
        part_.clear();
        return problem;
    }
    if (existed_) platform::copyPermissions(fd_, st.permissions);
    return {};
}

bool DumpFile::write(const uint8_t* bytes, size_t count) {
    if (fd_ < 0) {
        lastError_ = "the file is not open";
        return false;
    }
    int error = 0;
    if (!platform::writeAll(fd_, bytes, count, error)) {
        lastError_ = platform::errorText(error);
        return false;
    }
    written_ += count;
    return true;
}

std::string DumpFile::commit() {
    if (fd_ < 0) return "the file is not open";
    // The dump is on the disk before it replaces the old file, so that a
    // power cut just after the rename cannot leave FILE empty.
    int error = 0;
    if (!platform::flushToDisk(fd_, error)) {
        closeFd();
        return fileProblem(partPath(), platform::errorText(error));
    }
    const bool closed = platform::closeFile(fd_, error);
    fd_ = -1;
    if (!closed) return fileProblem(partPath(), platform::errorText(error));
    if (!platform::replaceFile(partPath(), target_, error))
        return fileProblem(path_, platform::errorText(error));
    return {};
}

std::string DumpFile::abandon() {
    if (fd_ < 0) return {};
    closeFd();
    // FILE is never made from a read that did not finish: a short file under
    // the chosen name would be taken for a backup. What was read stays in
    // the part file, which nobody takes for one.
    const std::string before = existed_ ? path_ + " is left as it was" : path_ + " was not created";
    if (written_ == 0) {
        platform::removeFile(part_);
        return "The read did not finish; " + before + ". Nothing was read.";
    }
    return "The read did not finish; " + before + ". What was read (" + bytesText(written_) +
           ") is in " + part_ + ".";
}

void DumpFile::discard() {
    closeFd();
    if (!part_.empty()) platform::removeFile(part_);
}

void guardStandardDescriptors() { platform::guardStandardDescriptors(); }

}  // namespace zjig
