#pragma once
// Writes files and folders below one root folder without ever leaving it:
// each folder on the way is opened relative to its parent with O_NOFOLLOW, so
// a link (made by someone else) is never followed, and files are created
// afresh with O_EXCL | O_NOFOLLOW (what stands at the name is removed first).
// Counts the bytes written against a limit. Used by the archive unpacker only.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

class SafeFolderWriter {
public:
    explicit SafeFolderWriter(uint64_t maxBytes);
    ~SafeFolderWriter();
    SafeFolderWriter(const SafeFolderWriter&) = delete;
    SafeFolderWriter& operator=(const SafeFolderWriter&) = delete;

    // Opens the root folder; false (with error()) when it is no folder.
    bool open(const std::filesystem::path& root);
    // Takes the folder open at `rootFd` as the root (a copy of the descriptor).
    bool open(int rootFd);

    // Makes the folder `parts` (and those on the way), each 0755.
    bool makeFolder(const std::vector<std::string>& parts);

    // Starts the file `parts` (0644), replacing a file of that name; then
    // write() its bytes and finish it with closeFile(), or abandon it with
    // discardFile() (which removes it). One file at a time: makeFolder() and
    // createFile() abandon a file still open.
    bool createFile(const std::vector<std::string>& parts);
    bool write(const void* data, size_t size);
    bool closeFile();
    void discardFile();

    uint64_t bytesWritten() const { return m_bytes; }
    const std::string& error() const { return m_error; }

private:
    // The folder holding the last part of `parts`, made when missing; -1 on failure.
    int parentFolder(const std::vector<std::string>& parts);
    // Opens (making it when missing) the folder `name` in `dirFd`; -1 on failure.
    int openOrMakeFolder(int dirFd, const std::string& name);
    bool fail(const std::string& what, int err);

    // Folders met so far, kept open by their relative path ("a/b"), each
    // opened below its cached parent the same way (O_NOFOLLOW): archives
    // list many files of a few folders, in a row or in turns. At most
    // kMaxCachedFolders descriptors; the cache is emptied when full.
    static constexpr size_t kMaxCachedFolders = 64;
    int cachedFolder(const std::string& key) const;
    void cacheFolder(std::string key, int fd);
    void clearCache();

    int m_root = -1;
    std::unordered_map<std::string, int> m_folders;

    int m_fileFd = -1;
    int m_fileDirFd = -1;  // owned by the cache or the root; not closed here
    std::string m_fileName;

    uint64_t m_maxBytes;
    uint64_t m_bytes = 0;
    std::string m_error;
};
