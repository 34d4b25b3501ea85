#pragma once
// What a finished download becomes in its store folder: its content folder
// (DownloadName) is made afresh, then the file is unpacked into it (ZIP,
// RAR) or copied into it (anything else), so that every content opens from
// its folder. Any failure removes the content folder again, so the content
// never counts as present. Nothing here logs: the caller logs `error`.

#include <filesystem>
#include <functional>
#include <string>

struct DownloadPlacement {
    enum class Outcome {
        Nothing,        // a refused name, no downloaded file, or no folder could be made
        Placed,         // copied into its folder
        Unpacked,       // unpacked into its folder
        CopyFailed,     // the copy failed
        UnpackFailed,   // the archive failed to unpack (or, a RAR, to open)
        ZipCannotOpen,  // the file is no ZIP that can be opened
    };
    Outcome outcome = Outcome::Nothing;
    std::filesystem::path folder;
    std::string error;

    bool present() const { return outcome == Outcome::Placed || outcome == Outcome::Unpacked; }

    // `destination` is the downloaded file (named by its address) inside
    // `store`; `unpacking` runs just before an archive is unpacked.
    static DownloadPlacement place(const std::filesystem::path& store, const std::filesystem::path& destination,
                                   const std::function<void()>& unpacking = {});
};
