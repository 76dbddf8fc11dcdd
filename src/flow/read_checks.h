// SPDX-License-Identifier: GPL-3.0-or-later
// A read confirmed by a second read, and a verify of the chip against a
// file: the files and the comparison both front ends share. Reads through
// clips and flat cables fail quietly; a dump that reads differently each
// time is the commonest sign of bad wiring, so a technician confirms a
// backup by reading it twice, and never loses the earlier one to the check.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "base/modes.h"

namespace zjig {

// What a comparison found: equal or not, and the sentence that says so
// ("the two reads are equal (131072 bytes, SHA-256 ...)", "the second read
// differs at 0x10005 in 1 byte from the first, in 0x10000-0x10FFF (1 block):
// ...").
struct ReadComparison {
    bool equal = false;
    std::string text;
    // Where they differ, in blocks of the size compared with (none when
    // equal or when the files could not be read).
    std::vector<std::pair<size_t, size_t>> differingBlocks;
};

// Two reads into FILE and FILE.second.
class TwoReads {
  public:
    // Before the first read: the earlier FILE (or the file a link FILE
    // names) is copied aside. An empty text, or why it could not be.
    std::string begin(const std::string& file);
    // Where the second read goes: FILE.second.
    std::string secondFile() const { return file_ + ".second"; }
    // The first read failed: the earlier FILE is as it was.
    void firstFailed();
    // The second read failed: the first is moved to its part file, the
    // earlier FILE put back. Returns where the first read is kept.
    std::string secondFailed();
    // Both reads ended: equal, FILE is the dump and the copies go; else both
    // are kept as part files, the earlier FILE put back, and the text names
    // the difference and where the reads are.
    ReadComparison compare(size_t blockSize);

  private:
    void restore();
    std::string file_;     // FILE as named
    std::string first_;    // where the first read lands
    std::string earlier_;  // the copy of the earlier FILE, if there was one
};

// A verify: the dump of the chip against the image FILE.
ReadComparison compareWithImage(const std::string& dump, const std::string& image,
                                size_t blockSize);

}  // namespace zjig
