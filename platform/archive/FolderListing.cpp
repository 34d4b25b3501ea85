#include "platform/archive/FolderListing.h"

#include <algorithm>

namespace fs = std::filesystem;

std::vector<FolderEntry> listFolderRecursively(const fs::path& folder) {
    std::vector<FolderEntry> entries;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return entries;
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return entries;
    for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
        if (ec) break;
        FolderEntry e;
        e.path = it->path().lexically_relative(folder).generic_string();
        fs::file_status st = it->symlink_status(ec);
        if (fs::is_symlink(st))
            e.type = FolderEntry::Type::Link;
        else if (fs::is_directory(st))
            e.type = FolderEntry::Type::Folder;
        else if (fs::is_regular_file(st))
            e.type = FolderEntry::Type::File;
        entries.push_back(std::move(e));
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
    return entries;
}

bool isHiddenEntry(std::string_view path) {
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string_view part = path.substr(start, end - start);
        if (part.starts_with('.') || part == "__MACOSX") return true;
        start = end + 1;
    }
    return false;
}
