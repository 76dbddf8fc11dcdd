// SPDX-License-Identifier: GPL-3.0-or-later
#include "gui/data_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zjig::gui {

namespace fs = std::filesystem;

namespace {

// The name must start with the prefix and end with the suffix, with at least one character between
// them, so the bare prefix plus suffix is refused.
bool isDatabaseName(const std::string& name) {
    const std::string prefix = kDatabasePrefix, suffix = kDatabaseSuffix;
    return name.size() > prefix.size() + suffix.size() && name.rfind(prefix, 0) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Any error ends the listing quietly, so a missing folder gives an empty list. Sorting fixes the
// order in which samples are copied.
std::vector<fs::path> databasesIn(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (isDatabaseName(it->path().filename().string())) found.push_back(it->path());
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace

DataFolder prepareDataFolder(const std::string& folder, const std::string& samples) {
    DataFolder result;
    if (folder.empty()) {
        result.error = "no data folder: neither XDG_DATA_HOME nor HOME names one";
        return result;
    }
    result.path = folder;
    // The path gets a trailing '/' so that later joins and messages see one form.
    if (result.path.empty() || result.path.back() != '/') result.path += '/';
    std::error_code ec;
    fs::create_directories(result.path, ec);
    if (ec || !fs::is_directory(result.path, ec)) {
        result.error = "cannot make the folder " + result.path + ": " +
                       (ec ? ec.message() : std::string("a file of that name is in the way"));
        return result;
    }
    // If any database is already there, no sample is copied, so the user's own files are never
    // overwritten.
    if (!databasesIn(result.path).empty()) return result;

    // Each sample is copied to a .part file and renamed into place. A failed copy or rename is
    // skipped, and only files that arrived are listed in `copied`.
    for (const fs::path& sample : databasesIn(samples)) {
        const fs::path target = fs::path(result.path) / sample.filename();
        fs::path part = target;
        part += ".part";
        // Another copy of the program may be starting at the same moment:
        // what it put there first stays.
        if (!fs::copy_file(sample, part, fs::copy_options::overwrite_existing, ec) ||
            fs::exists(target)) {
            fs::remove(part, ec);
            continue;
        }
        fs::rename(part, target, ec);
        if (ec) {
            fs::remove(part, ec);
            continue;
        }
        result.copied.push_back(target.string());
    }
    return result;
}

}  // namespace zjig::gui
