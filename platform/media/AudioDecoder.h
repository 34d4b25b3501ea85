#pragma once
// Decodes one local audio file with FFmpeg into interleaved 32-bit float
// frames at the file's own sample rate and channel count: MP3, AAC (ADTS),
// M4A/MP4, WAV, AIFF, CAF, WMA, FLAC and Ogg. Only those demuxers and the
// file protocol are allowed, so a file never makes FFmpeg open another file
// or an address. Headers with a sample rate or channel count that no real
// recording has are refused.
//
// Not thread-safe: one thread at a time (the player hands it to its output
// thread once made).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class AudioDecoder {
public:
    static constexpr int kMinSampleRate = 8000;
    static constexpr int kMaxSampleRate = 192000;
    static constexpr int kMaxChannels = 8;

    // A decoder standing at the first frame, or nullptr when the file cannot
    // be read as audio (no FFmpeg, no such file, no audio stream, a refused
    // header, or not even a first frame decodes).
    static std::unique_ptr<AudioDecoder> open(const std::filesystem::path& file);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    // Seconds, from the container (or estimated by FFmpeg from the bit rate).
    double duration() const { return m_duration; }

    // Decodes up to `frames` frames into `out` (frames × channels floats);
    // fewer only at the end of the file (or where it stops decoding).
    int64_t read(float* out, int64_t frames);
    // Moves to `frame` (from the start); false when the file cannot go there,
    // and it then stays where it was.
    bool seek(int64_t frame);
    // The frame the next read starts at.
    int64_t position() const { return m_position; }

private:
    struct Source;
    AudioDecoder();
    // Decodes the next frame of the stream into m_pending; false at the end.
    bool decodeMore();
    bool convert(const struct AVFrame* frame);

    std::filesystem::path m_file;
    std::unique_ptr<Source> m_source;
    int m_sampleRate = 0;
    int m_channels = 0;
    double m_duration = 0;
    int64_t m_position = 0;
    // A seek's target until the first frame after it tells where it landed.
    int64_t m_seekTarget = -1;
    // Converted frames not read yet, from m_pendingAt.
    std::vector<float> m_pending;
    size_t m_pendingAt = 0;
    bool m_ended = false;
};
