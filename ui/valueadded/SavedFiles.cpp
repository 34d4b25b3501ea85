/*
 * Works out which content folders and downloaded files inside Z a saved content uses, and deletes
 * those of a removed content that no remaining content still uses. useOf resolves Z to its real
 * path, then records the content's folder, found from the record's path and from the content's
 * folder name, and records the downloaded file's name when the address parses. removeUnused checks
 * a gone Use against the remaining ones. Folders count as used when either path contains the
 * other. Files are matched by name, or by folder name for a remaining content whose address is
 * unknown. Both functions do nothing when Z cannot be resolved.
 */
#include "ui/valueadded/SavedFiles.h"

#include <algorithm>
#include <system_error>

#include "core/Utility.h"
#include "platform/archive/DownloadName.h"
#include "platform/archive/StagedFolder.h"
#include "platform/media/ExternalProgram.h"

namespace fs = std::filesystem;

namespace SavedFiles {

namespace {

// canonical needs Z to exist and resolves its links; on any error the callers get nullopt and
// return without touching anything.
std::optional<fs::path> realZ() {
    std::error_code ec;
    fs::path z = fs::canonical(Utility::zengzhiPath(), ec);
    if (ec) return std::nullopt;
    return z;
}

// `inner` is `outer` or lies below it, compared part by part.
bool within(const fs::path& inner, const fs::path& outer) {
    // Compares whole path components, not characters, so /z/ab is not within /z/a even though the
    // strings share a prefix; /z/a/b is within /z/a.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    return true;
}

template <class T>
void addOnce(std::vector<T>& list, T value) {
    // Linear search keeps the list free of duplicates when the record path and the folder name
    // lead to the same folder.
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(std::move(value));
}

// A content folder's name: what a download name holds before its first ".".
bool isFolderName(const std::string& name) {
    // Example: "abc" qualifies; "abc.zip" and "a/b" do not.
    return !name.empty() && name.find('.') == std::string::npos && name.find('/') == std::string::npos;
}

// lexically_normal keeps a trailing separator and leaves an empty filename, so parent_path drops
// it: "Z/abc/" becomes "Z/abc".
void addFolder(Use& use, const fs::path& z, fs::path place) {
    place = place.lexically_normal();
    if (!place.has_filename()) place = place.parent_path();
    std::error_code ec;
    // The name is recorded only for a folder directly in Z, judged by its resolved parent, so it
    // is kept even when the folder itself no longer exists.
    if (fs::weakly_canonical(place.parent_path(), ec) == z && !ec && isFolderName(place.filename().string()))
        addOnce(use.folderNames, place.filename().string());
    // The folder is listed only by the real path realPathInside gives for it within z, and only if
    // that path is an existing directory.
    if (auto real = ExternalProgram::realPathInside(z, place); real && fs::is_directory(*real, ec))
        addOnce(use.folders, *real);
}

}  // namespace

// Returns an empty Use when Z cannot be resolved; an empty downLoadPath is skipped.
Use useOf(const AppreciationContentInfo& content) {
    Use use;
    const auto z = realZ();
    if (!z) return use;
    if (content.downLoadPath && !content.downLoadPath->empty()) addFolder(use, *z, *content.downLoadPath);
    if (auto name = content.contentFolderName()) addFolder(use, *z, *z / *name);
    // Without an address that parses, fileName stays empty, and removeUnused then treats the
    // content as using every downloaded file of its folders.
    if (content.LJDZ)
        if (auto name = DownloadName::fromAddress(*content.LJDZ)) use.fileName = name->fileName;
    return use;
}

void removeUnused(const Use& gone, const std::vector<Use>& remaining) {
    const auto z = realZ();
    if (!z) return;
    std::error_code ec;

    for (const fs::path& folder : gone.folders) {
        // For example, a gone /z/a is kept while a remaining content uses /z/a/b, and also while
        // one uses /z.
        const bool used = std::any_of(remaining.begin(), remaining.end(), [&](const Use& r) {
            return std::any_of(r.folders.begin(), r.folders.end(),
                               [&](const fs::path& f) { return within(f, folder) || within(folder, f); });
        });
        // Still the same real folder inside Z when it goes, off the main
        // loop (a content may hold many files).
        if (!used && ExternalProgram::realPathInside(*z, folder) == folder) StagedFolder::removeInBackground(folder);
    }

    for (const std::string& folderName : gone.folderNames) {
        // The content's own downloaded file, or, with its address unknown,
        // every downloaded file of its folder.
        std::vector<std::string> files;
        // With the name known, only that file is a candidate, and only when its parsed folder name
        // equals this folder name.
        if (gone.fileName) {
            auto name = DownloadName::fromAddress(*gone.fileName);
            if (name && name->folderName == folderName) files.push_back(name->fileName);
        } else {
            // Scans only Z's direct entries; an error ends the scan, keeping whatever was
            // collected so far.
            for (fs::directory_iterator it(*z, ec), end; !ec && it != end; it.increment(ec)) {
                auto name = DownloadName::fromAddress(it->path().filename().string());
                if (name && name->folderName == folderName) files.push_back(name->fileName);
            }
        }
        for (const std::string& file : files) {
            // A remaining content with a known file name uses only that file; one without uses
            // every file of each folder it names.
            const bool used = std::any_of(remaining.begin(), remaining.end(), [&](const Use& r) {
                if (r.fileName) return *r.fileName == file;
                return std::find(r.folderNames.begin(), r.folderNames.end(), folderName) != r.folderNames.end();
            });
            const fs::path path = *z / file;
            // symlink_status does not follow links, so only a plain regular file is removed; a
            // link or directory with that name stays, and removal errors are ignored.
            if (!used && fs::is_regular_file(fs::symlink_status(path, ec))) fs::remove(path, ec);
        }
    }
}

}  // namespace SavedFiles
