#pragma once
// Unpacking of downloaded archives into a content folder: ZIP with minizip,
// RAR (2.9 and later) with libarchive. No passwords.
//
// Every entry lands at its stored relative path below the folder, overwriting
// what is there. The unpacking is safe against hostile archives:
// - "\" in an entry name is read as "/"; absolute names, drive prefixes
//   ("C:"), ".." parts, empty names and names holding NUL are refused;
// - only regular files and folders are made: link, device and FIFO entries
//   are skipped (never created); files get mode 0644, folders 0755;
// - nothing is written through a link or outside the folder (every folder on
//   the way is opened with O_NOFOLLOW relative to its parent);
// - the entry count and the bytes actually written are limited, and an
//   archive (ZIP) or entry declaring more than the limit is refused before
//   it is written;
// - an entry whose data is not of the size its header declares is damaged.
// Any refused entry fails the whole extraction; what was written before it
// stays (the file being written when it failed is removed).
//
// ZIP names without the UTF-8 flag that are not valid UTF-8 are read as
// GB18030. Nothing here logs: the caller logs the result's `error`.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The application passes its settings' limits (maxUnpackedBytes,
// maxArchiveEntries); these defaults are the same.
struct UnpackLimits {
    uint64_t maxUnpackedBytes = 2ull * 1024 * 1024 * 1024;  // bytes written, all files together
    uint64_t maxEntries = 100000;                           // entries of every kind
    // When set and true (from another thread), the unpacking stops at the
    // next entry or block and fails with "cancelled".
    const std::atomic<bool>* cancelled = nullptr;
};

enum class UnpackStatus {
    Ok,
    CannotOpen,        // not an archive of that kind, missing, or unreadable from the start
    ExtractionFailed,  // opened, but an entry was refused or could not be extracted
};

struct UnpackResult {
    UnpackStatus status = UnpackStatus::Ok;
    std::string error;  // what went wrong, naming the entry; empty on success
    uint64_t files = 0;    // regular files written
    uint64_t folders = 0;  // folder entries made
    uint64_t skipped = 0;  // link, device and FIFO entries left out
    uint64_t bytes = 0;    // bytes written

    bool ok() const { return status == UnpackStatus::Ok; }
    bool couldNotOpen() const { return status == UnpackStatus::CannotOpen; }
};

class ArchiveUnpacker {
public:
    ArchiveUnpacker() = delete;

    // `folder` must exist (DownloadPlacement gives a fresh staging folder).
    static UnpackResult unpackZip(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                  const UnpackLimits& limits = {});
    static UnpackResult unpackRar(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                  const UnpackLimits& limits = {});
    // The same into the folder open at `folderFd` (not closed).
    static UnpackResult unpackZip(const std::filesystem::path& archive, int folderFd, const UnpackLimits& limits = {});
    static UnpackResult unpackRar(const std::filesystem::path& archive, int folderFd, const UnpackLimits& limits = {});

    // The relative path an entry name stands for, as its parts ("a/./b//c" is
    // a, b, c), or nothing when the name is refused. "\" counts as "/".
    static std::optional<std::vector<std::string>> safeEntryPath(std::string_view name);
};
