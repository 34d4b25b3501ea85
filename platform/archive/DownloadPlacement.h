#pragma once
// What a finished download becomes in its store folder: its content folder
// (DownloadName) is made afresh, the file unpacked into it (ZIP, RAR) or
// copied into it (anything else), so that every content opens from its
// folder. The new content is filled in a staging folder beside its place
// (StagedFolder) and replaces the old folder only when complete, so a
// process ended half way leaves the old folder or the new one, never half a
// content. A failure leaves the content folder as it was: a previous
// complete content stays whole until a new one is complete (a failed
// update, on a full disk say, keeps the old copy), and no half content is
// ever in its place. Nothing here logs: the caller logs `error`.
//
// Slow (an archive may take seconds): SharedDownload runs it on a thread of
// its own.

#include <filesystem>
#include <functional>
#include <string>

#include "platform/archive/ArchiveUnpacker.h"

struct DownloadPlacement {
    enum class Outcome {
        Nothing,        // a refused name, no downloaded file, or no folder could be made
        Placed,         // copied into its folder
        Unpacked,       // unpacked into its folder
        LeftBeside,     // not an archive, left beside its (empty) folder (OtherFiles::LeftBeside)
        CopyFailed,     // the copy failed
        UnpackFailed,   // the archive failed to unpack (or, a RAR, to open)
        ZipCannotOpen,  // the file is no ZIP that can be opened
    };
    // What becomes of a file that is no archive: copied into its folder, or
    // left where it was downloaded beside an empty folder.
    enum class OtherFiles { CopiedIn, LeftBeside };

    Outcome outcome = Outcome::Nothing;
    std::filesystem::path folder;
    std::string error;

    bool present() const { return outcome == Outcome::Placed || outcome == Outcome::Unpacked; }

    // `destination` is the downloaded file (named by its address) inside
    // `store`; `unpacking` runs just before an archive is unpacked (on the
    // calling thread). `limits` bound what is unpacked.
    static DownloadPlacement place(const std::filesystem::path& store, const std::filesystem::path& destination,
                                   const std::function<void()>& unpacking = {},
                                   OtherFiles others = OtherFiles::CopiedIn, const UnpackLimits& limits = {});

    // Removes what placements of a process that ended half way left in
    // `store` (called at start for each download folder).
    static void removeStaleTemporaries(const std::filesystem::path& store);
};
