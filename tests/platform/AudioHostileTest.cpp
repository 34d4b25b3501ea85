// Damaged, endless and misleading audio files against the player and its
// decoder: the main thread never waits on them, decoding keeps its memory
// bounded, only regular files are read, and a duration never exceeds what
// the file can hold. The files are made here: short tones, with gaps of
// zeros that take no room on disk (holes).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator (its own header is not always installed).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

extern "C" {
#include <libavformat/avformat.h>
}

#include "platform/kit/RunLoop.h"
#include "platform/media/AVAudioPlayer.h"
#include "platform/media/AudioDecoder.h"
#include "tests/platform/AudioFiles.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

namespace {

// Far beyond any wait the player makes the main thread take, yet far below
// the seconds these files used to cost.
constexpr double kStall = 0.2;

double secondsSince(WallClock::time_point t0) {
    return std::chrono::duration<double>(WallClock::now() - t0).count();
}

// Times each step on the main thread; keeps the longest.
struct StallMeter {
    double longest = 0;
    template <class F>
    auto operator()(F&& step) {
        struct Keep {
            StallMeter& m;
            testsupport::HeldClock held;
            ~Keep() { m.longest = std::max(m.longest, held.seconds()); }
        } keep{*this, {}};
        return step();
    }
};

// Heap bytes in use now (what the allocator hands out, not what it keeps).
size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// The most the heap grew over its start while it ran (sampled each ms).
class HeapPeak {
public:
    HeapPeak() : m_start(heapInUse()), m_thread([this] {
        while (!m_stop) {
            const size_t now = heapInUse();
            size_t peak = m_peak.load();
            while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {}
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }) {}
    ~HeapPeak() { stop(); }
    // Bytes above the start at the peak.
    size_t stop() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        return m_peak > m_start ? m_peak - m_start : 0;
    }

private:
    size_t m_start;
    std::atomic<size_t> m_peak{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// `seconds` of the tone as an MP3 (44.1 kHz mono); with `xing`, FFmpeg's
// header frame that counts the frames.
std::string mp3(const fs::path& dir, double seconds, bool xing) {
    const fs::path file = dir / "piece.mp3";
    EXPECT_TRUE(audiofiles::encode(file, "mp3", "libmp3lame", 44100, 1, seconds, xing ? nullptr : "write_xing=0"));
    std::string bytes = testsupport::readFile(file);
    fs::remove(file);
    return bytes;
}

// Writes `head`, then `gap` bytes of zeros as a hole, then `tail`.
void writeWithHole(const fs::path& file, const std::string& head, int64_t gap, const std::string& tail) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    const auto end = static_cast<off_t>(head.size() + gap);
    if (tail.empty()) {
        ASSERT_EQ(::ftruncate(fd, end), 0);
    } else {
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), end), static_cast<ssize_t>(tail.size()));
    }
    ::close(fd);
}

// 1 s of sound, `gap` bytes of zeros, 1 s more: a damaged download.
fs::path damagedMp3(const fs::path& dir, int64_t gap) {
    const std::string piece = mp3(dir, 1.0, false);
    const fs::path file = dir / "damaged.mp3";
    writeWithHole(file, piece, gap, piece);
    return file;
}

// A player of the file, once its thread has read it (nullptr: refused).
std::shared_ptr<AVAudioPlayer> loadedPlayer(const fs::path& file, StallMeter& stalls) {
    auto player = stalls([&] { return AVAudioPlayer::initWithContentsOfURL(file); });
    if (player && !RunLoop::main().runUntil([&] { return !player->isLoading(); }, 30)) return nullptr;
    return player && player->duration() > 0 ? player : nullptr;
}

class Finished : public AVAudioPlayerDelegate {
public:
    void audioPlayerDidFinishPlayingsuccessfully(AVAudioPlayer*, bool) override { ++reports; }
    int reports = 0;
};

TEST(AudioHostileFilesTest, WhatIsNoRegularFileIsRefusedAtOnce) {
    testsupport::TempDir dir;
    const fs::path fifo = dir.path() / "fifo.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero.mp3");
    fs::create_symlink(fifo, dir.path() / "tofifo.mp3");
    fs::create_directory(dir.path() / "folder.mp3");
    // A FIFO a writer holds open and never writes to.
    const fs::path fed = dir.path() / "fed.wav";
    ASSERT_EQ(::mkfifo(fed.c_str(), 0600), 0);
    const int reader = ::open(fed.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = ::open(fed.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);

    for (const fs::path& file : {fifo, dir.path() / "zero.mp3", dir.path() / "tofifo.mp3", dir.path() / "folder.mp3",
                                 fed, fs::path("/dev/zero"), fs::path("/dev/null")}) {
        SCOPED_TRACE(file.string());
        StallMeter stalls;
        EXPECT_EQ(stalls([&] { return AVAudioPlayer::initWithContentsOfURL(file); }), nullptr);
        EXPECT_EQ(stalls([&] { return AudioDecoder::open(file); }), nullptr);
        EXPECT_EQ(AudioDecoder::openRegularFile(file), -1);
        EXPECT_LT(stalls.longest, kStall);
    }
    ::close(writer);
    ::close(reader);
}

// Headers that promise far more sound than the file holds: the duration is
// what the file can hold (here about what it does hold).
TEST(AudioHostileFilesTest, AbsurdHeadersGiveDurationsTheFileCanHold) {
    testsupport::TempDir dir;
    auto putBE32 = [](std::string& bytes, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
    };
    auto putLE32 = [](std::string& bytes, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    struct Case {
        const char* name;
        std::function<std::string()> make;
    };
    const std::vector<Case> cases{
        // The frame count of the MP3's header frame: 2^32 - 1 frames.
        {"frames.mp3",
         [&] {
             std::string bytes = mp3(dir.path(), 5.0, true);
             size_t tag = bytes.find("Xing");
             if (tag == std::string::npos) tag = bytes.find("Info");
             EXPECT_NE(tag, std::string::npos);
             if (tag != std::string::npos && (bytes[tag + 7] & 1)) putBE32(bytes, tag + 8, 0xffffffffu);
             return bytes;
         }},
        // A WAV's data size near 2^32, an AIFF's frame count of 2^28.
        {"size.wav",
         [&] {
             std::string bytes = audiofiles::wav(8000, 1, 40000);
             putLE32(bytes, 4, 0xfffffff0u);
             putLE32(bytes, 40, 0xffffffe0u);
             return bytes;
         }},
        {"frames.aiff",
         [&] {
             std::string bytes = audiofiles::aiff(8000, 1, 40000);
             putBE32(bytes, 22, 0x10000000u);  // COMM's frame count (more FFmpeg refuses)
             return bytes;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path() / c.name;
        testsupport::writeFile(file, c.make());
        StallMeter stalls;
        auto decoder = stalls([&] { return AudioDecoder::open(file); });
        ASSERT_NE(decoder, nullptr);
        EXPECT_GT(decoder->duration(), 4.0);
        EXPECT_LT(decoder->duration(), 6.0);
        auto player = loadedPlayer(file, stalls);
        ASSERT_NE(player, nullptr);
        EXPECT_NEAR(player->duration(), decoder->duration(), 1e-9);
        EXPECT_LT(stalls.longest, kStall);
    }
}

// The decoder over a damaged file: the sound on both sides of 16 MB of
// zeros decodes, and the zeros are skipped a step at a time, never gathered.
TEST(AudioHostileFilesTest, DamagedFileDecodesWithBoundedMemory) {
    testsupport::TempDir dir;
    const fs::path file = damagedMp3(dir.path(), int64_t{16} << 20);
    HeapPeak heap;
    auto decoder = AudioDecoder::open(file);
    ASSERT_NE(decoder, nullptr);
    // No more than the file can hold at the bit rate of its sound.
    EXPECT_LT(decoder->duration(), double(fs::file_size(file)) * 8 / 32000);
    std::vector<float> buffer(4096);
    int64_t frames = 0;
    for (int64_t got; (got = decoder->read(buffer.data(), 4096)) > 0;) frames += got;
    EXPECT_GT(frames, 44100 * 19 / 10);  // both seconds of sound
    EXPECT_LT(heap.stop(), size_t{8} << 20);
}

// An endless file (1 s of sound, then 64 GB of nothing, all a hole) ends
// after a bounded stretch that decodes to nothing.
TEST(AudioHostileFilesTest, EndlessFileEnds) {
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "endless.mp3";
    writeWithHole(file, mp3(dir.path(), 1.0, false), int64_t{64} << 30, "");
    HeapPeak heap;
    const testsupport::HeldClock held;
    auto decoder = AudioDecoder::open(file);
    ASSERT_NE(decoder, nullptr);
    EXPECT_LT(held.seconds(), kStall);
    std::vector<float> buffer(4096);
    int64_t frames = 0;
    for (int64_t got; (got = decoder->read(buffer.data(), 4096)) > 0;) frames += got;
    EXPECT_NEAR(double(frames) / 44100, 1.0, 0.1);
    EXPECT_LT(heap.stop(), size_t{8} << 20);
}

// An MP4 whose sound starts after `videoSeconds` of video (small made-up
// video packets, 25 a second): the AAC packets of `audio` (an M4A), moved
// to start at that time.
bool soundAfterVideo(const fs::path& out, const fs::path& audio, int videoSeconds) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, audio.c_str(), nullptr, nullptr) < 0) return false;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> inOwner(in, [](AVFormatContext* f) {
        avformat_close_input(&f);
    });
    AVFormatContext* o = nullptr;
    if (avformat_find_stream_info(in, nullptr) < 0 || avformat_alloc_output_context2(&o, nullptr, "mp4", out.c_str()) < 0)
        return false;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> outOwner(o, [](AVFormatContext* f) {
        if (f->pb) avio_closep(&f->pb);
        avformat_free_context(f);
    });
    AVStream* video = avformat_new_stream(o, nullptr);
    AVStream* sound = avformat_new_stream(o, nullptr);
    if (!video || !sound || avcodec_parameters_copy(sound->codecpar, in->streams[0]->codecpar) < 0) return false;
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = AV_CODEC_ID_MPEG4;
    video->codecpar->width = video->codecpar->height = 16;
    video->time_base = AVRational{1, 25};
    sound->codecpar->codec_tag = 0;
    sound->time_base = in->streams[0]->time_base;
    if (avio_open(&o->pb, out.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(o, nullptr) < 0) return false;
    AVPacket* packet = av_packet_alloc();
    std::unique_ptr<AVPacket*, void (*)(AVPacket**)> packetOwner(&packet, av_packet_free);
    for (int i = 0; i < videoSeconds * 25; ++i) {
        if (av_new_packet(packet, 64) < 0) return false;
        std::fill(packet->data, packet->data + 64, uint8_t(i));
        packet->stream_index = 0;
        packet->pts = packet->dts = av_rescale_q(i, AVRational{1, 25}, video->time_base);
        packet->duration = av_rescale_q(1, AVRational{1, 25}, video->time_base);
        packet->flags = i % 250 == 0 ? AV_PKT_FLAG_KEY : 0;
        if (av_write_frame(o, packet) < 0) return false;
        av_packet_unref(packet);
    }
    const int64_t shift = av_rescale_q(videoSeconds, AVRational{1, 1}, sound->time_base);
    while (av_read_frame(in, packet) >= 0) {
        av_packet_rescale_ts(packet, in->streams[0]->time_base, sound->time_base);
        packet->pts += shift;
        packet->dts += shift;
        packet->stream_index = 1;
        packet->pos = -1;
        const int written = av_write_frame(o, packet);
        av_packet_unref(packet);
        if (written < 0) return false;
    }
    return av_write_trailer(o) == 0;
}

// Sound that starts after ten minutes of video: opening reads a bounded
// part of the file, the video is never read, and the sound plays whole.
TEST(AudioHostileFilesTest, SoundAfterLongVideoOpensAtOnce) {
    testsupport::TempDir dir;
    const fs::path m4a = dir.path() / "sound.m4a";
    ASSERT_TRUE(audiofiles::encode(m4a, "ipod", "aac", 44100, 1, 2.0));
    const fs::path file = dir.path() / "late.mp4";
    ASSERT_TRUE(soundAfterVideo(file, m4a, 600));
    ASSERT_NE(AudioDecoder::open(m4a), nullptr);  // FFmpeg loaded before the clock starts
    HeapPeak heap;
    const testsupport::HeldClock held;
    auto decoder = AudioDecoder::open(file);
    ASSERT_NE(decoder, nullptr);
    EXPECT_LT(held.seconds(), kStall);
    EXPECT_NEAR(decoder->duration(), 2.0, 0.1);
    std::vector<float> buffer(4096);
    int64_t frames = 0;
    for (int64_t got; (got = decoder->read(buffer.data(), 4096)) > 0;) frames += got;
    EXPECT_NEAR(double(frames) / 44100, 2.0, 0.1);
    EXPECT_LT(heap.stop(), size_t{8} << 20);
}

// The same files through the player and the SDL output (SDL's dummy driver,
// real time): every call of the main thread returns at once, whatever the
// player's thread is reading.
class AudioHostilePlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().setClock(nullptr);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        AVAudioPlayer::setAudioOutputEnabled(true);
        if (!AVAudioPlayer::audioOutputEnabled()) FAIL() << "SDL's audio could not start with its dummy driver";
    }
    void TearDown() override { AVAudioPlayer::setAudioOutputEnabled(false); }

    // Runs the main loop for `seconds`, asking the position all along.
    void askPosition(AVAudioPlayer& player, double seconds, StallMeter& stalls,
                     const std::function<bool()>& done = [] { return false; }) {
        const auto t0 = WallClock::now();
        while (secondsSince(t0) < seconds && !done()) {
            stalls([&] { return player.currentTime(); });
            stalls([&] { return RunLoop::main().runOnce(0.002); });
        }
    }

    testsupport::TempDir m_dir;
};

TEST_F(AudioHostilePlayerTest, DamagedFilePlaysThroughWithoutStallingTheMainThread) {
    const fs::path file = damagedMp3(m_dir.path(), int64_t{16} << 20);
    StallMeter stalls;
    HeapPeak heap;
    auto player = loadedPlayer(file, stalls);
    ASSERT_NE(player, nullptr);
    Finished finished;
    player->setDelegate(&finished);
    const uint64_t before = AVAudioPlayer::buffersHandedOut();
    ASSERT_TRUE(stalls([&] { return player->play(); }));
    // To the end, through the zeros: both seconds of sound are played.
    askPosition(*player, 60, stalls, [&] { return finished.reports > 0; });
    EXPECT_EQ(finished.reports, 1);
    EXPECT_GE(AVAudioPlayer::buffersHandedOut() - before, 180u);  // 10 ms each
    EXPECT_LT(heap.stop(), size_t{8} << 20);
    EXPECT_LT(stalls.longest, kStall);
}

TEST_F(AudioHostilePlayerTest, PositionPauseAndSeeksAnswerAtOnceWhileTheThreadReads) {
    const fs::path file = damagedMp3(m_dir.path(), int64_t{16} << 20);
    StallMeter stalls;
    auto player = loadedPlayer(file, stalls);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(stalls([&] { return player->play(); }));
    askPosition(*player, 0.2, stalls);
    // Into the zeros: the thread reads on to the next sound, while the
    // position stays where it was asked to go.
    const double into = player->duration() / 4;
    stalls([&] { player->setCurrentTime(into); });
    const auto t0 = WallClock::now();
    while (secondsSince(t0) < 0.3) {
        const double at = stalls([&] { return player->currentTime(); });
        EXPECT_GE(at, into - 0.05);
        EXPECT_LE(at, into + 1.0);
        stalls([&] { return RunLoop::main().runOnce(0.002); });
    }
    stalls([&] { player->pause(); });
    const double held = player->currentTime();
    EXPECT_NEAR(held, into, 1.0);
    stalls([&] { return player->play(); });
    stalls([&] { player->setCurrentTime(player->duration() * 0.9); });
    askPosition(*player, 0.2, stalls);
    stalls([&] { player->stop(); });
    stalls([&] { player.reset(); });  // while the thread may still be reading
    EXPECT_LT(stalls.longest, kStall);
}

}  // namespace
