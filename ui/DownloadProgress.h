#pragma once
// What the download screens show while a file comes and after it arrived:
// the whole percent of the bytes received (0 while the length is unknown or
// zero, at most 100, computed in double precision and taken to single
// precision as the screens always have) and its overlay text "下载中 N/100";
// the texts of a failed download or unpacking; one overlay per slot of the
// screen; what a failed placement logs and says; and the download of a
// content itself.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "core/Log.h"
#include "core/Settings.h"
#include "platform/archive/DownloadPlacement.h"
#include "platform/archive/SharedDownload.h"
#include "platform/kit/UIKit.h"

namespace DownloadText {
inline constexpr const char* kUnpackText = "正在解压...";
inline constexpr const char* kUnpackFailed = "解压过程出现了错误，请重新下载~";
inline constexpr const char* kDownloadFailed = "下载失败，请重试~";
}  // namespace DownloadText

inline int downloadPercent(int64_t received, int64_t total) {
    if (total <= 0 || received <= 0) return 0;
    const float percent = static_cast<float>(static_cast<double>(received) / static_cast<double>(total)) * 100.0f;
    if (!(percent < 100.0f)) return 100;
    return std::clamp(static_cast<int>(percent), 0, 100);
}

inline std::string downloadLabel(int percent) { return "下载中 " + std::to_string(percent) + "/100"; }

// Hides the slot's overlay, if any, and forgets it.
inline void dropOverlay(std::shared_ptr<ProgressOverlay>& slot, bool animated = true) {
    if (slot) slot->hide(animated);
    slot.reset();
}

// Replaces the slot's overlay with a new one over `view` showing `text`.
inline void showOverlay(std::shared_ptr<ProgressOverlay>& slot, UIView* view, const std::string& text) {
    dropOverlay(slot);
    slot = ProgressOverlay::showOn(view, true);
    if (slot) slot->setLabelText(text);
}

// A placement that failed: a failed copy is logged and told as a failed
// download; an archive that failed is logged, and told when it could not be
// unpacked (a file that is no ZIP says nothing). Nothing for a placement
// that succeeded or found nothing to place.
inline void reportPlacementFailure(const DownloadPlacement& placed) {
    using Outcome = DownloadPlacement::Outcome;
    if (placed.present() || placed.outcome == Outcome::Nothing || placed.outcome == Outcome::LeftBeside) return;
    if (placed.outcome == Outcome::CopyFailed) {
        Log::line(placed.error);
        Toast::show(std::string(DownloadText::kDownloadFailed));
        return;
    }
    // Nothing half-unpacked stays: the next tap downloads the file again.
    Log::line("unpack failed: " + placed.error);
    if (placed.outcome == Outcome::UnpackFailed) Toast::show(std::string(DownloadText::kUnpackFailed));
}

// The unpacking limits of the settings (maxUnpackedBytes, maxArchiveEntries).
inline UnpackLimits settingsUnpackLimits() {
    const Settings& settings = Settings::shared();
    return UnpackLimits{.maxUnpackedBytes = settings.maxUnpackedBytes, .maxEntries = settings.maxArchiveEntries};
}

// The download of a content file into `destination` (in its download
// folder), placed there within the settings' limits. The placement, an
// archive's unpacking, runs off the main thread: the screen keeps its
// "正在解压..." overlay from onUnpacking until onFinished, and the window
// answers meanwhile. Dropping (or cancelling) the download stops it, and no
// report reaches the screen afterwards.
inline std::shared_ptr<SharedDownload> contentDownload(
    std::string url, std::filesystem::path destination,
    DownloadPlacement::OtherFiles others = DownloadPlacement::OtherFiles::CopiedIn) {
    return SharedDownload::download(std::move(url), std::move(destination), others, settingsUnpackLimits());
}
