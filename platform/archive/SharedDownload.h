#pragma once
// A download into a download folder and its placement there
// (DownloadPlacement), shared by everyone who asks for the same file while
// it comes or is placed: a second download of a destination already under
// way joins it instead of starting another, the file is placed once, and
// every download joined hears the same reports. Main thread only.
//
// The placement (unpacking an archive can take seconds) runs on a thread of
// its own; its result comes back on the main run loop. Leaving a download
// while its file is unpacked stops the unpacking (when nobody else is on it)
// and no report reaches it afterwards.
//
// Each asker owns its SharedDownload. cancel(), also implicitly when its
// last owner drops it, leaves the transfer: no report reaches it afterwards,
// and the transfer is cancelled when nobody is left on it. A download reports
// exactly one of finished (with the placement) or failed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/archive/DownloadPlacement.h"

class SharedDownload : public std::enable_shared_from_this<SharedDownload> {
public:
    // Reports, delivered on the main run loop.
    std::function<void(SharedDownload&, int64_t received, int64_t total)> onProgress;
    // When the file, an archive, begins to be unpacked (or, for a download
    // joined then, as soon as it joined): a screen shows its overlay for it
    // until onFinished.
    std::function<void(SharedDownload&)> onUnpacking;
    std::function<void(SharedDownload&, const DownloadPlacement&)> onFinished;
    std::function<void(SharedDownload&)> onFailed;

    // A download of `url` into `destination`, whose folder is the download
    // folder it is placed in; `others` as DownloadPlacement::place. The first
    // download of a destination decides the address and `others`.
    // `limits` bound the unpacking (the first download decides them too).
    static std::shared_ptr<SharedDownload> download(
        std::string url, std::filesystem::path destination,
        DownloadPlacement::OtherFiles others = DownloadPlacement::OtherFiles::CopiedIn, UnpackLimits limits = {});

    // Placements under way on their threads, their results not yet handled
    // on the main loop.
    static int placementsInFlight();
    // Tests: runs on the placing thread before each placement (a hook that
    // waits holds the placement there). Empty: none.
    static void setPlacementHook(std::function<void()> hook);

    ~SharedDownload();
    SharedDownload(const SharedDownload&) = delete;
    SharedDownload& operator=(const SharedDownload&) = delete;

    // Starts the transfer, or joins the one under way (once).
    void start();
    void cancel();

    const std::filesystem::path& destination() const { return m_destination; }
    // The transfer error's description once onFailed came; empty otherwise.
    const std::string& errorDescription() const { return m_error; }

    struct Job;

private:
    SharedDownload(std::string url, std::filesystem::path destination, DownloadPlacement::OtherFiles others,
                   UnpackLimits limits);
    friend struct Job;

    std::string m_url;
    std::filesystem::path m_destination;
    DownloadPlacement::OtherFiles m_others;
    UnpackLimits m_limits;
    std::string m_error;
    bool m_started = false;
    std::shared_ptr<Job> m_job;
};
