#pragma once
// Decodes one local audio file with FFmpeg into interleaved 32-bit float
// frames at the file's own sample rate and channel count: MP3, AAC (ADTS),
// M4A/MP4, WAV, AIFF, CAF, WMA, FLAC and Ogg. Only those demuxers are
// allowed and FFmpeg reads nothing but the one file, through the decoder's
// own descriptor, so a file never makes it open another file or an address.
// Headers with a sample rate or channel count that no real recording has
// are refused.
//
// Only a regular file is read: it is opened without blocking and checked
// before anything reads it, so a FIFO or a device (or a link to one) is
// refused at once. Reading is bounded: opening reads a few MB at most,
// each packet may take at most kReadBudget bytes of input (a run of bytes
// that holds no frame is skipped in such steps, never gathered whole), and
// kMaxJunk bytes in a row that decode to nothing end the file (a damaged
// stretch longer than that ends the sound; seeking past it plays on). The duration
// is never more than the file's size can hold at the lowest bit rate its
// codec has.
//
// Not thread-safe: one thread at a time (the player opens it on its own
// thread and decodes there).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

class AudioDecoder {
public:
    static constexpr int kMinSampleRate = 8000;
    static constexpr int kMaxSampleRate = 192000;
    static constexpr int kMaxChannels = 8;
    // Input bytes one packet may take (less for MP3 and ADTS streams, whose
    // frames are a few KB at most and whose parsers would gather a stretch
    // without frames whole), and bytes in a row that may decode to nothing
    // before the file counts as ended.
    static constexpr int64_t kReadBudget = int64_t{1} << 20;
    static constexpr int64_t kParsedReadBudget = int64_t{96} << 10;
    static constexpr int64_t kMaxJunk = int64_t{64} << 20;

    // A descriptor of the file opened for reading without blocking, or -1
    // when it cannot be opened or is no regular file (a FIFO, a device, a
    // folder). Never waits: a FIFO without a writer is refused at once.
    static int openRegularFile(const std::filesystem::path& file);

    // A decoder standing at the first frame, or nullptr when the file cannot
    // be read as audio (no FFmpeg, no regular file, no audio stream, a
    // refused header, or not even a first frame decodes).
    static std::unique_ptr<AudioDecoder> open(const std::filesystem::path& file);
    // The same over a descriptor from openRegularFile, which the decoder
    // takes (closed even when it fails). While `interrupt` is set, reading
    // stops at once (the owner is going away).
    static std::unique_ptr<AudioDecoder> open(int fd, const std::atomic<bool>* interrupt = nullptr);
    ~AudioDecoder();
    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    int sampleRate() const { return m_sampleRate; }
    int channels() const { return m_channels; }
    // Seconds, from the container (or estimated by FFmpeg from the bit
    // rate), within what the file's size can hold.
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
    struct File;
    struct Source;
    AudioDecoder();
    // Decodes the next frame of the stream into m_pending; false at the end.
    bool decodeMore();
    bool convert(const struct AVFrame* frame);
    // The duration the header tells, bounded by what the file can hold.
    double boundedDuration() const;

    std::shared_ptr<File> m_fileHandle;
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
