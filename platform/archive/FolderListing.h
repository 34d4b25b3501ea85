#pragma once
// Every entry below a folder, as the file manager lists it: paths relative to
// the folder ("a", "a/b.txt"), files and folders alike, sorted by their bytes
// so that "the first entry" is the same on every run. Links are listed, never
// followed.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct FolderEntry {
    enum class Type { File, Folder, Link, Other };
    std::string path;
    Type type = Type::Other;

    bool operator==(const FolderEntry&) const = default;
};

// Empty when the folder is missing or cannot be read.
std::vector<FolderEntry> listFolderRecursively(const std::filesystem::path& folder);

// The same listing made on a thread of its own (a content may hold a hundred
// thousand entries), handed to `done` on the main loop unless `owner` (a
// screen's life token) has gone by then. Listings are made one after the
// other, in the order asked.
void listFolderInBackground(const std::filesystem::path& folder, std::weak_ptr<const void> owner,
                            std::function<void(std::vector<FolderEntry>)> done);
// Listings asked for whose entries have not yet been handed over.
int folderListingsInFlight();

// Whether a listed path is hidden ("." at the start of any of its parts) or
// lies in a "__MACOSX" folder (the resource forks a Mac packs into a ZIP):
// neither is content to play or to hand over.
bool isHiddenEntry(std::string_view path);
