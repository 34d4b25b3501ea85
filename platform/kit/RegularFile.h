#pragma once
// Opening the files the program keeps in its folders (the log, the picture
// cache, the device identifier, the property lists, downloads) so that what
// stands at the name can neither block nor redirect the program: every open
// is non-blocking (a FIFO with no writer or reader, or a device, cannot hold
// it up) and the descriptor is checked to be a regular file before anything
// is read or written; where the program itself makes the file, a link at the
// name is never followed. The descriptor is given back in blocking mode
// (regular files ignore the flag anyway).

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace RegularFile {

// Reads: O_RDONLY. `followLinks` false refuses a link at the last part of
// the name. -1, with `error` ("<file> is not a regular file", "<file>: No such
// file or directory"...), when it cannot be opened or is not a regular file.
int openForReading(const std::filesystem::path& file, std::string* error = nullptr, bool followLinks = true);
int openForReadingAt(int dirFd, const std::string& name, std::string* error = nullptr, bool followLinks = false);

// Writes: O_WRONLY | O_CREAT | O_NOFOLLOW plus `flags` (O_APPEND, O_TRUNC,
// O_EXCL), made with `mode` when missing. Never through a link.
int openForWriting(const std::filesystem::path& file, int flags, mode_t mode, std::string* error = nullptr);
int openForWritingAt(int dirFd, const std::string& name, int flags, mode_t mode, std::string* error = nullptr);

// The whole file when it is a regular file of at most `maxBytes`; nothing
// otherwise (with `error`).
std::optional<std::string> read(const std::filesystem::path& file, size_t maxBytes, std::string* error = nullptr,
                                bool followLinks = true);

// Whether `folder` is a folder itself (not a link to one, nor anything else);
// a missing folder counts as one that can be made. False, with `error`, for
// a link, a FIFO, a file...
bool isFolderOrMissing(const std::filesystem::path& folder, std::string* error = nullptr);

}  // namespace RegularFile
