#include "platform/archive/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/kit/InFlightCount.h"
#include "platform/kit/RunLoop.h"
#include "platform/kit/SerialQueue.h"

namespace fs = std::filesystem;

namespace {

FolderEntry::Type typeOf(unsigned char type) {
    switch (type) {
        case DT_LNK: return FolderEntry::Type::Link;
        case DT_DIR: return FolderEntry::Type::Folder;
        case DT_REG: return FolderEntry::Type::File;
        default: return FolderEntry::Type::Other;
    }
}

// A listing counts from when it is asked for until its entries were handed
// over or dropped (the main loop reset with them).
InFlightCount g_listings;

// The thread that lists folders in the background (listings not begun at
// exit are dropped).
SerialQueue& lister() {
    static SerialQueue queue;
    return queue;
}

}  // namespace

std::vector<FolderEntry> listFolderRecursively(const fs::path& folder) {
    std::vector<FolderEntry> entries;
    const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return entries;
    // Each folder is read once, with the types readdir gives (a stat only
    // where the file system gives none); a folder below is opened from the
    // top by its path, never through a link at its own name.
    std::vector<std::string> folders{""};
    while (!folders.empty()) {
        const std::string prefix = std::move(folders.back());
        folders.pop_back();
        const int fd = prefix.empty() ? ::dup(root)
                                      : ::openat(root, prefix.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        DIR* d = ::fdopendir(fd);
        if (!d) {
            ::close(fd);
            continue;
        }
        while (const dirent* e = ::readdir(d)) {
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            unsigned char type = e->d_type;
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::fstatat(::dirfd(d), name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = static_cast<unsigned char>(IFTODT(st.st_mode));
            }
            FolderEntry entry;
            entry.path = prefix.empty() ? std::string(name) : prefix + "/" + name;
            entry.type = typeOf(type);
            if (type == DT_DIR) folders.push_back(entry.path);
            entries.push_back(std::move(entry));
        }
        ::closedir(d);
    }
    ::close(root);
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.path < b.path; });
    return entries;
}

void listFolderInBackground(const fs::path& folder, std::weak_ptr<const void> owner,
                            std::function<void(std::vector<FolderEntry>)> done) {
    auto counted = g_listings.hold();
    lister().add([folder, owner = std::move(owner), done = std::move(done), counted]() mutable {
        auto entries = listFolderRecursively(folder);
        RunLoop::main().post([owner = std::move(owner), done = std::move(done), counted = std::move(counted),
                              entries = std::move(entries)]() mutable {
            const auto alive = owner.lock();
            if (alive) done(std::move(entries));
        });
    });
}

int folderListingsInFlight() { return g_listings.count(); }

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
