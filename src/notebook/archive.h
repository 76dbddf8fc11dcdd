// SPDX-License-Identifier: GPL-3.0-or-later
// The notebook's archive: every dump read and every image written, kept once
// by its SHA-256 under archive/ab/cd/<sha256>.bin beside the database, so
// that a board coming back months later can be given back what it held, and
// a file the technician renamed or deleted is still there. A kept file is
// never written again: the name is its content.
#pragma once

#include <cstdint>
#include <string>

namespace zjig::notebook {

// The archive folder of the notebook at `notebookPath` (ends with a separator).
std::string archiveFolder(const std::string& notebookPath);
// Where the image with `sha256` lies in the archive.
std::string archivedPath(const std::string& archive, const std::string& sha256);

// Keeps a copy of the content (`size` bytes with `sha256`) that `file` gave
// a job: the whole file, or, for an image longer or shorter than the chip,
// what the write made of it (its first bytes, or its bytes and FFh after).
// A file changed since the job is not the job's and is not kept. Nothing to
// do when the archive holds it already. The problem, or empty.
std::string archiveFile(const std::string& archive, const std::string& file, uint64_t size,
                        const std::string& sha256);
// Whether the archive holds the image.
bool isArchived(const std::string& archive, const std::string& sha256);
// Copies the archived image to `target` (through target.part, so a copy that
// fails never leaves a short target) after checking its bytes against its
// SHA-256. The problem, or empty.
std::string restoreArchived(const std::string& archive, const std::string& sha256,
                            const std::string& target);
// Removes an archived image (a board forgotten); false when it was not there.
bool removeArchived(const std::string& archive, const std::string& sha256);

}  // namespace zjig::notebook
