#pragma once
// The files a saved value-added content uses in the value-added download
// folder Z, and their removal once no saved content uses them. A content
// uses its content folder Z/<name up to the first ".">, which contents whose
// names agree that far share, and its downloaded file Z/<name> beside it.
// The download record keeps the folder of a content but not its address, so
// a content read back from the record is known only by its folder: it may
// use any downloaded file of that folder, and removing it removes them all.
// Nothing outside Z, nor Z itself, is ever removed; a link is never followed
// out of Z.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/AppreciationInfo.h"

namespace SavedFiles {

struct Use {
    // Real paths of content folders strictly inside Z (from the record's
    // path and from the address), and the names of those directly in Z
    // (also when the folder is gone).
    std::vector<std::filesystem::path> folders;
    std::vector<std::string> folderNames;
    // The downloaded file's name, when the address is known.
    std::optional<std::string> fileName;
};

Use useOf(const AppreciationContentInfo& content);

// Removes the folders and downloaded files of `gone` that none of
// `remaining` uses.
void removeUnused(const Use& gone, const std::vector<Use>& remaining);

}  // namespace SavedFiles
