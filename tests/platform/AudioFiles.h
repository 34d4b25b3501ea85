#pragma once
// Sound files for the audio tests, all of a quiet 440 Hz tone made here:
// WAV and AIFF written as their headers and samples (so that a header may
// say anything), the compressed kinds encoded with FFmpeg's own encoders.

#include <filesystem>
#include <string>

namespace audiofiles {

// 16-bit PCM WAV whose header says `rate` and `channels`; `frames` frames
// follow (none when channels is 0).
std::string wav(int rate, int channels, int frames);
// 16-bit PCM AIFF, likewise.
std::string aiff(int rate, int channels, int frames);

// `seconds` of the tone encoded with `codec` into a `format` container
// (FFmpeg's names: "mp3"/"libmp3lame", "ipod"/"aac" ...), with the muxer's
// `options` ("write_xing=0"); false when this FFmpeg cannot make it.
bool encode(const std::filesystem::path& file, const char* format, const char* codec, int rate, int channels,
            double seconds, const char* options = nullptr);

}  // namespace audiofiles
