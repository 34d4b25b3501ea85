#pragma once
// The progress the download screens show: the whole percent of the bytes
// received (0 while the length is unknown or zero, at most 100, computed in
// double precision and taken to single precision as the screens always
// have) and its overlay text "下载中 N/100".

#include <algorithm>
#include <cstdint>
#include <string>

inline int downloadPercent(int64_t received, int64_t total) {
    if (total <= 0 || received <= 0) return 0;
    const float percent = static_cast<float>(static_cast<double>(received) / static_cast<double>(total)) * 100.0f;
    if (!(percent < 100.0f)) return 100;
    return std::clamp(static_cast<int>(percent), 0, 100);
}

inline std::string downloadLabel(int percent) { return "下载中 " + std::to_string(percent) + "/100"; }
