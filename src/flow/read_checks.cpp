// SPDX-License-Identifier: GPL-3.0-or-later
#include "flow/read_checks.h"

#include <filesystem>
#include <system_error>

#include "base/dump_check.h"
#include "base/files.h"
#include "base/image_compare.h"

namespace zjig {

namespace fs = std::filesystem;

namespace {

// A free name beside `path`: PATH+suffix, else PATH+suffix+".1", ".2", ...
std::string freeName(const std::string& path, const std::string& suffix) {
    std::error_code ec;
    std::string name = path + suffix;
    for (int n = 1; fs::exists(name, ec) && n < 1000; ++n)
        name = path + suffix + "." + std::to_string(n);
    return name;
}

// Renames `from` over `to`; the problem as a text, or empty.
std::string moveOver(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    return ec ? fileProblem(from, ec.message()) : std::string();
}

void removeFile(const std::string& path) {
    std::error_code ec;
    fs::remove(path, ec);
}

std::string load(const std::string& path, LoadedFile& out) {
    const std::string why = readRegularFile(path, kMaxCheckedBytes, out);
    return why.empty() ? why : fileProblem(path, why);
}

}  // namespace

// Clears all state first, so a reused object never puts back a copy from an earlier pair of reads.
// A symlink is followed to its canonical target; if that fails, first_ stays the link's own path.
// When first_ is not a regular file (for example, it does not exist yet), nothing is copied,
// earlier_ stays empty and the result is success.
std::string TwoReads::begin(const std::string& file) {
    file_ = file;
    first_ = file;
    earlier_.clear();
    std::error_code ec;
    // The read replaces the file a link names, as every read does.
    if (fs::is_symlink(fs::symlink_status(file, ec)))
        if (const fs::path target = fs::canonical(file, ec); !ec) first_ = target.string();
    // A copy, not a rename: FILE (and a link to it) stays in place for the
    // reads, and the copy is put back over whatever they leave.
    if (!fs::is_regular_file(fs::symlink_status(first_, ec))) return {};
    // The copy is taken beside the file the reads replace, under the first free ".earlier" name.
    const std::string copy = freeName(first_, ".earlier");
    fs::copy_file(first_, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        // Removing a half-written copy means that earlier_ never names a copy that is not whole.
        removeFile(copy);
        return "the earlier " + file +
               " could not be set aside for the two reads: " + fileProblem(first_, ec.message());
    }
    // Set only after the copy succeeded; restore() and compare() rely on it being empty when there
    // is nothing to put back.
    earlier_ = copy;
    return {};
}

// Renames the copy back over first_ and ignores a failure. Clearing earlier_ makes any later call
// do nothing.
void TwoReads::restore() {
    if (!earlier_.empty()) (void)moveOver(earlier_, first_);
    earlier_.clear();
}

void TwoReads::firstFailed() { restore(); }

// The move must come before restore(), because restore() renames the earlier copy onto first_
// itself. Returns the part-file path when the move worked, else first_.
std::string TwoReads::secondFailed() {
    // The first read is whole, yet not confirmed: it is no backup.
    const std::string part = first_ + kPartSuffix;
    const bool moved = moveOver(first_, part).empty();
    restore();
    return moved ? part : first_;
}

ReadComparison TwoReads::compare(size_t blockSize) {
    LoadedFile a, b;
    // The second read is loaded only when the first loaded, so `problem` names the first file that
    // failed.
    std::string problem = load(first_, a);
    if (problem.empty()) problem = load(secondFile(), b);
    if (!problem.empty()) {
        // Either file failing to load is handled like a failed second read.
        const std::string kept = secondFailed();
        return {false,
                "the reads could not be compared: " + problem + "; the first is kept in " + kept,
                {}};
    }
    const auto d = compareImages(a.bytes, b.bytes, blockSize);
    if (!d) {
        // Equal: only FILE, which holds the first read, is left. The second read and the set-aside
        // copy are deleted, and earlier_ is cleared so that nothing is later renamed over FILE.
        removeFile(secondFile());
        if (!earlier_.empty()) removeFile(earlier_);
        earlier_.clear();
        return {
            true,
            "the two reads are equal (" + checkDump(a.bytes, 0, DumpSource::Read).summary() + ")",
            {}};
    }
    const std::string firstPart = first_ + kPartSuffix;
    const std::string secondPart = secondFile() + kPartSuffix;
    // The second move is tried only if the first succeeded. Either way restore() then brings the
    // earlier FILE back, and the text reports the first move failure.
    problem = moveOver(first_, firstPart);
    if (problem.empty()) problem = moveOver(secondFile(), secondPart);
    restore();
    return {false,
            "the second read " + differenceText(*d) + " from the first, in " +
                blockRangesText(*d, blockSize) + ": check the cable and the clip; " +
                (problem.empty() ? "both reads are kept in " + firstPart + " and " + secondPart
                                 : "the reads could not be set aside: " + problem),
            d->blockRanges};
}

// The image is loaded before the dump, so a bad image is reported even if the dump is also
// unreadable. Neither file is moved or removed here.
ReadComparison compareWithImage(const std::string& dump, const std::string& image,
                                size_t blockSize) {
    LoadedFile chip, file;
    std::string problem = load(image, file);
    if (problem.empty()) problem = load(dump, chip);
    if (!problem.empty()) return {false, problem, {}};
    const auto d = compareImages(chip.bytes, file.bytes, blockSize);
    if (!d)
        return {true,
                "the chip holds " + image + " (" +
                    checkDump(file.bytes, 0, DumpSource::File).summary() + ")",
                {}};
    return {false,
            "the chip " + differenceText(*d) + " from " + image + ", in " +
                blockRangesText(*d, blockSize),
            d->blockRanges};
}

}  // namespace zjig
