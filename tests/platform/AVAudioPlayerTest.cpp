#include "platform/media/AVAudioPlayer.h"

#include <dlfcn.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

#include "platform/kit/RunLoop.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/DriverMessages.h"
#include "tests/platform/AudioFiles.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A mono 16-bit WAV of `frames` samples at 8000 Hz (a quiet tone).
void writeWav(const fs::path& file, int frames) {
    testsupport::writeFile(file, audiofiles::wav(8000, 1, frames));
}

class Recorder : public AVAudioPlayerDelegate {
public:
    void audioPlayerDidFinishPlayingsuccessfully(AVAudioPlayer* player, bool flag) override {
        ++reports;
        lastPlayer = player;
        lastFlag = flag;
        if (onFinish) onFinish();
    }
    int reports = 0;
    AVAudioPlayer* lastPlayer = nullptr;
    bool lastFlag = false;
    std::function<void()> onFinish;
};

class AVAudioPlayerTest : public testsupport::DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        RunLoop::main().useManualClock();
        wav = m_dir.path() / "take.wav";
        writeWav(wav, 20000);  // 2.5 s
    }
    static void advance(double s) { RunLoop::main().advance(s); }

    testsupport::TempDir m_dir;
    fs::path wav;
};

TEST_F(AVAudioPlayerTest, UnreadableFilesGiveNoPlayer) {
    testsupport::writeFile(m_dir.path() / "text.mp3", "ID3 but really just text, not audio at all");
    std::string header = testsupport::readFile(wav).substr(0, 44);
    testsupport::writeFile(m_dir.path() / "headeronly.wav", header);
    writeWav(m_dir.path() / "empty.wav", 0);
    for (const char* name : {"missing.wav", "text.mp3", "headeronly.wav", "empty.wav"})
        EXPECT_EQ(AVAudioPlayer::initWithContentsOfURL(m_dir.path() / name), nullptr) << name;
    EXPECT_EQ(AVAudioPlayer::initWithContentsOfURL(m_dir.path()), nullptr);
}

TEST_F(AVAudioPlayerTest, PositionFollowsTheClockThroughPlayPauseAndStop) {
    auto player = AVAudioPlayer::initWithContentsOfURL(wav);
    ASSERT_NE(player, nullptr);
    Recorder rec;
    player->setDelegate(&rec);
    EXPECT_DOUBLE_EQ(player->duration(), 2.5);
    EXPECT_TRUE(player->prepareToPlay());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0);
    advance(1);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0);  // not playing yet

    EXPECT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    advance(1);
    EXPECT_DOUBLE_EQ(player->currentTime(), 1);

    player->pause();
    EXPECT_FALSE(player->isPlaying());
    advance(3);  // past the end: a paused player does not finish
    EXPECT_DOUBLE_EQ(player->currentTime(), 1);
    EXPECT_EQ(rec.reports, 0);

    player->play();
    advance(0.5);
    EXPECT_DOUBLE_EQ(player->currentTime(), 1.5);
    player->stop();
    EXPECT_FALSE(player->isPlaying());
    advance(2);
    EXPECT_DOUBLE_EQ(player->currentTime(), 1.5);  // stop keeps the position
    EXPECT_EQ(rec.reports, 0);

    player->play();  // on from 1.5
    advance(0.75);
    EXPECT_EQ(rec.reports, 0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.25);
    advance(0.25);
    EXPECT_EQ(rec.reports, 1);
    EXPECT_EQ(rec.lastPlayer, player.get());
    EXPECT_TRUE(rec.lastFlag);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0);
    advance(10);
    EXPECT_EQ(rec.reports, 1);  // exactly once

    // Playing again starts from the beginning.
    player->play();
    advance(1);
    EXPECT_DOUBLE_EQ(player->currentTime(), 1);
    advance(2);
    EXPECT_EQ(rec.reports, 2);
}

TEST_F(AVAudioPlayerTest, SeekingMovesTheEnd) {
    auto player = AVAudioPlayer::initWithContentsOfURL(wav);
    ASSERT_NE(player, nullptr);
    Recorder rec;
    player->setDelegate(&rec);

    player->setCurrentTime(2);  // while not playing
    EXPECT_DOUBLE_EQ(player->currentTime(), 2);
    player->setCurrentTime(-4);
    EXPECT_DOUBLE_EQ(player->currentTime(), 0);
    player->setCurrentTime(99);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.5);

    player->setCurrentTime(0);
    player->play();
    advance(0.5);
    player->setCurrentTime(0.25);  // back: the end moves later
    advance(2);
    EXPECT_EQ(rec.reports, 0);
    EXPECT_DOUBLE_EQ(player->currentTime(), 2.25);
    advance(0.25);
    EXPECT_EQ(rec.reports, 1);

    player->play();
    player->setCurrentTime(2.0);  // forward: the end comes sooner
    advance(0.5);
    EXPECT_EQ(rec.reports, 2);
}

TEST_F(AVAudioPlayerTest, DelegateMayReplaceThePlayerInsideTheReport) {
    auto player = AVAudioPlayer::initWithContentsOfURL(wav);
    ASSERT_NE(player, nullptr);
    Recorder rec;
    // As the player bar does: let go of the finished player, make a new one.
    rec.onFinish = [&] {
        player = AVAudioPlayer::initWithContentsOfURL(wav);
        player->prepareToPlay();
        player->setDelegate(&rec);
    };
    player->setDelegate(&rec);
    AVAudioPlayer* first = player.get();
    player->play();
    advance(3);
    EXPECT_EQ(rec.reports, 1);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(rec.lastPlayer, first);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_DOUBLE_EQ(player->currentTime(), 0);
    advance(3);
    EXPECT_EQ(rec.reports, 1);
}

TEST_F(AVAudioPlayerTest, DestroyedPlayerReportsNothing) {
    Recorder rec;
    {
        auto player = AVAudioPlayer::initWithContentsOfURL(wav);
        ASSERT_NE(player, nullptr);
        player->setDelegate(&rec);
        player->play();
        advance(1);
    }
    advance(5);
    EXPECT_EQ(rec.reports, 0);
}

// ---- Decoding ----

// One kind of file the platform's player plays, made by the test.
struct Kind {
    const char* name;
    const char* format;  // FFmpeg's muxer; nullptr: written as header and samples
    const char* codec;
    int rate;
    int channels;
};
const std::vector<Kind>& everyKind() {
    static const std::vector<Kind> kinds{
        {"tone.mp3", "mp3", "libmp3lame", 44100, 2}, {"tone.aac", "adts", "aac", 22050, 1},
        {"tone.m4a", "ipod", "aac", 44100, 2},       {"tone.caf", "caf", "alac", 48000, 1},
        {"tone.wma", "asf", "wmav2", 32000, 2},      {"tone.wav", nullptr, nullptr, 8000, 1},
        {"tone.aiff", nullptr, nullptr, 16000, 2}};
    return kinds;
}
// Writes `kind` as `seconds` of the tone into the folder; its path.
fs::path make(const fs::path& folder, const Kind& kind, double seconds) {
    const fs::path file = folder / kind.name;
    const int frames = static_cast<int>(seconds * kind.rate);
    if (!kind.format)
        testsupport::writeFile(file, file.extension() == ".wav" ? audiofiles::wav(kind.rate, kind.channels, frames)
                                                                 : audiofiles::aiff(kind.rate, kind.channels, frames));
    else
        EXPECT_TRUE(audiofiles::encode(file, kind.format, kind.codec, kind.rate, kind.channels, seconds)) << kind.name;
    return file;
}

// What SDL and ALSA would print on the terminal comes to our sink instead:
// SDL's errors marked as errors, its other messages and ALSA's (what it
// says while probing for a card) as plain lines.
TEST(DriverMessagesTest, SdlAndAlsaMessagesComeToTheSink) {
    std::vector<std::pair<std::string, bool>> said;
    DriverMessages::routeTo([&](const std::string& text, bool error) { said.emplace_back(text, error); });
    DriverMessages::quietAudioDrivers();

    void* sdl = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sdl, nullptr);
    using LogMessage = void (*)(int category, int priority, const char* fmt, ...);
    auto logMessage = reinterpret_cast<LogMessage>(::dlsym(sdl, "SDL_LogMessage"));
    auto setPriority = reinterpret_cast<void (*)(int, int)>(::dlsym(sdl, "SDL_LogSetPriority"));
    auto resetPriorities = reinterpret_cast<void (*)()>(::dlsym(sdl, "SDL_LogResetPriorities"));
    ASSERT_TRUE(logMessage && setPriority && resetPriorities);
    setPriority(1, 2);  // everything of the audio category, not only the critical
    logMessage(1, 5, "no device %d", 7);  // the audio category, an error
    logMessage(1, 6, "gave up");          // critical
    logMessage(1, 4, "a warning");
    ASSERT_EQ(said.size(), 3u);
    EXPECT_EQ(said[0], (std::pair<std::string, bool>{"SDL (1): no device 7", true}));
    EXPECT_EQ(said[1], (std::pair<std::string, bool>{"SDL (1): gave up", true}));
    EXPECT_EQ(said[2], (std::pair<std::string, bool>{"SDL (1): a warning", false}));
    resetPriorities();

    if (void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
        using PcmOpen = int (*)(void**, const char*, int, int);
        auto pcmOpen = reinterpret_cast<PcmOpen>(::dlsym(alsa, "snd_pcm_open"));
        ASSERT_NE(pcmOpen, nullptr);
        said.clear();
        void* pcm = nullptr;
        EXPECT_LT(pcmOpen(&pcm, "no_such_device", 0, 0), 0);
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said[0].first.rfind("ALSA ", 0), 0u) << said[0].first;
        // "ALSA <file>:<line> <function>: <its message>"
        EXPECT_NE(said[0].first.find(".c:"), std::string::npos) << said[0].first;
        EXPECT_NE(said[0].first.find(": Unknown PCM no_such_device"), std::string::npos) << said[0].first;
        EXPECT_FALSE(said[0].second);
    }
    DriverMessages::routeTo(nullptr);
}

TEST(AudioDecoderTest, DecodesEveryKindThePlatformPlays) {
    testsupport::TempDir dir;
    for (const Kind& kind : everyKind()) {
        SCOPED_TRACE(kind.name);
        const fs::path file = make(dir.path(), kind, 1.0);
        auto decoder = AudioDecoder::open(file);
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->sampleRate(), kind.rate);
        EXPECT_EQ(decoder->channels(), kind.channels);
        EXPECT_NEAR(decoder->duration(), 1.0, 0.1);

        // The whole tone, as loud as it was made (0.3 peak: 0.21 RMS).
        std::vector<float> buffer(static_cast<size_t>(4096 * kind.channels));
        int64_t frames = 0;
        double energy = 0;
        for (int64_t got; (got = decoder->read(buffer.data(), 4096)) > 0; frames += got)
            for (int64_t i = 0; i < got * kind.channels; ++i) energy += double(buffer[i]) * buffer[i];
        EXPECT_NEAR(double(frames) / kind.rate, 1.0, 0.1);
        EXPECT_NEAR(std::sqrt(energy / double(frames * kind.channels)), 0.21, 0.03);
        EXPECT_EQ(decoder->read(buffer.data(), 4096), 0);  // and stays at the end

        // Seeking lands on the frame asked for (within a compressed frame),
        // backwards from the end as forwards.
        for (int64_t target : {kind.rate / 2, kind.rate / 4, kind.rate * 3 / 4}) {
            ASSERT_TRUE(decoder->seek(target));
            EXPECT_NEAR(double(decoder->position()), double(target), kind.rate * 0.03);
            const int64_t at = decoder->position();
            ASSERT_EQ(decoder->read(buffer.data(), 16), 16);
            if (!kind.format) {  // uncompressed: the very sample
                EXPECT_NEAR(buffer[0], 0.3 * std::sin(2 * M_PI * 440.0 * double(at) / kind.rate), 1e-3);
            }
        }
    }
}

TEST(AudioDecoderTest, AbsurdHeadersAreRefusedAtOnce) {
    testsupport::TempDir dir;
    struct Header {
        int rate, channels;
        bool accepted;
    };
    const std::vector<Header> headers{{1, 1, false},        {1 << 27, 1, false}, {7999, 1, false},
                                      {192001, 2, false},   {8000, 0, false},    {44100, 9, false},
                                      {44100, 1000, false}, {8000, 1, true},     {192000, 8, true}};
    for (const Header& h : headers) {
        for (const bool aiff : {false, true}) {
            SCOPED_TRACE(std::to_string(h.rate) + " Hz, " + std::to_string(h.channels) + (aiff ? " AIFF" : " WAV"));
            const fs::path file = dir.path() / (aiff ? "h.aiff" : "h.wav");
            const int frames = h.channels > 0 && h.channels <= 8 ? 4000 : 8;
            testsupport::writeFile(file, aiff ? audiofiles::aiff(h.rate, h.channels, frames)
                                              : audiofiles::wav(h.rate, h.channels, frames));
            const testsupport::HeldClock held;
            auto decoder = AudioDecoder::open(file);
            EXPECT_EQ(decoder != nullptr, h.accepted);
            EXPECT_LT(held.seconds(), 1.0);
        }
    }
}

TEST(AudioDecoderTest, OnlyAudioFormatsAndTheFileItselfAreRead) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.path() / "tone.wav", audiofiles::wav(8000, 1, 8000));
    // Lists that would make FFmpeg read another file or an address.
    testsupport::writeFile(dir.path() / "list.wav", "ffconcat version 1.0\nfile 'tone.wav'\n");
    testsupport::writeFile(dir.path() / "live.mp3",
                           "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\ntone.wav\n#EXT-X-ENDLIST\n");
    testsupport::writeFile(dir.path() / "far.m4a",
                           "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nhttp://127.0.0.1:9/tone.wav\n#EXT-X-ENDLIST\n");
    for (const char* name : {"list.wav", "live.mp3", "far.m4a"})
        EXPECT_EQ(AudioDecoder::open(dir.path() / name), nullptr) << name;
    // A colon in the name is part of the name, not an address.
    fs::copy_file(dir.path() / "tone.wav", dir.path() / "http:tone.wav");
    auto decoder = AudioDecoder::open(dir.path() / "http:tone.wav");
    ASSERT_NE(decoder, nullptr);
    EXPECT_DOUBLE_EQ(decoder->duration(), 1.0);
}

}  // namespace

// The window program switches the output on after its first frame; SDL's
// audio (and the sound drivers under it) starts only with the first player.
TEST(AVAudioPlayerOutputTest, SdlAudioStartsWithTheFirstPlayerNotWithTheSwitch) {
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    void* sdl = ::dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sdl, nullptr);
    auto wasInit = reinterpret_cast<uint32_t (*)(uint32_t)>(::dlsym(sdl, "SDL_WasInit"));
    auto quit = reinterpret_cast<void (*)(uint32_t)>(::dlsym(sdl, "SDL_QuitSubSystem"));
    ASSERT_TRUE(wasInit && quit);
    constexpr uint32_t kAudio = 0x10;  // SDL_INIT_AUDIO
    AVAudioPlayer::setAudioOutputEnabled(false);
    quit(kAudio);

    AVAudioPlayer::setAudioOutputEnabled(true);
    EXPECT_EQ(wasInit(kAudio), 0u);
    testsupport::TempDir dir;
    writeWav(dir.path() / "a.wav", 800);
    auto player = AVAudioPlayer::initWithContentsOfURL(dir.path() / "a.wav");
    ASSERT_NE(player, nullptr);
    // Started by the player's thread as it reads the file.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return !player->isLoading(); }, 10));
    EXPECT_NE(wasInit(kAudio), 0u);
    EXPECT_TRUE(AVAudioPlayer::audioOutputEnabled());
    player.reset();
    AVAudioPlayer::setAudioOutputEnabled(false);
    EXPECT_FALSE(AVAudioPlayer::audioOutputEnabled());
}

// The SDL output (SDL's dummy driver, real time): the output thread queues
// the first buffer, the position follows what the device has taken, pause
// holds it, the end is reported once on the main loop, and the main thread
// never waits for the device.
class AVAudioPlayerSdlTest : public testsupport::DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        RunLoop::main().setClock(nullptr);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        AVAudioPlayer::setAudioOutputEnabled(true);
        // SDL's dummy driver needs no sound card: output that cannot start is a fault.
        if (!AVAudioPlayer::audioOutputEnabled()) FAIL() << "SDL's audio could not start with its dummy driver";
        wav = m_dir.path() / "short.wav";
        writeWav(wav, 4000);  // 0.5 s
    }
    void TearDown() override {
        AVAudioPlayer::setAudioOutputEnabled(false);
        DocumentsTest::TearDown();
    }

    testsupport::TempDir m_dir;
    fs::path wav;
};

TEST_F(AVAudioPlayerSdlTest, PlaysThroughTheDeviceToTheEnd) {
    auto player = AVAudioPlayer::initWithContentsOfURL(wav);
    ASSERT_NE(player, nullptr);
    Recorder recorder;
    player->setDelegate(&recorder);
    ASSERT_TRUE(player->prepareToPlay());

    const uint64_t before = AVAudioPlayer::buffersHandedOut();
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return AVAudioPlayer::buffersHandedOut() > before; }, 5));

    // Pausing holds the position; playing on continues from it.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return player->currentTime() > 0.1; }, 5));
    player->pause();
    const double held = player->currentTime();
    EXPECT_GT(held, 0.0);
    EXPECT_LT(held, 0.5);
    RunLoop::main().runUntil([] { return false; }, 0.1);
    EXPECT_DOUBLE_EQ(player->currentTime(), held);
    ASSERT_TRUE(player->play());
    EXPECT_GE(player->currentTime(), held - 0.02);

    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.reports > 0; }, 5));
    EXPECT_EQ(recorder.reports, 1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_EQ(player->currentTime(), 0.0);

    // Played again after the end, from the start; a seek moves it on.
    ASSERT_TRUE(player->play());
    player->setCurrentTime(0.45);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.reports > 1; }, 5));
    EXPECT_EQ(recorder.reports, 2);
    player->stop();
}

TEST_F(AVAudioPlayerSdlTest, EveryKindPlaysThroughTheDevice) {
    for (const Kind& kind : everyKind()) {
        SCOPED_TRACE(kind.name);
        auto player = AVAudioPlayer::initWithContentsOfURL(make(m_dir.path(), kind, 0.3));
        ASSERT_NE(player, nullptr);
        Recorder recorder;
        player->setDelegate(&recorder);
        const uint64_t before = AVAudioPlayer::buffersHandedOut();
        ASSERT_TRUE(player->play());
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return recorder.reports > 0; }, 5));
        EXPECT_GE(AVAudioPlayer::buffersHandedOut(), before + 25);  // about 10 ms each
        EXPECT_EQ(recorder.reports, 1);
        EXPECT_EQ(player->currentTime(), 0.0);
    }
}

TEST_F(AVAudioPlayerSdlTest, PlayPauseStopAndGoingAwayNeverWaitForTheDevice) {
    // The slowest and the largest buffers a file may ask for.
    const std::vector<std::pair<const char*, std::string>> files{{"slow.wav", audiofiles::wav(8000, 1, 8000)},
                                                                 {"wide.wav", audiofiles::wav(192000, 8, 192000)}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        testsupport::writeFile(m_dir.path() / name, bytes);
        auto player = AVAudioPlayer::initWithContentsOfURL(m_dir.path() / name);
        ASSERT_NE(player, nullptr);
        auto prompt = [](const std::function<void()>& step) {
            const testsupport::HeldClock held;
            step();
            return held.seconds() < 0.25;
        };
        auto sounding = [&] {
            const uint64_t before = AVAudioPlayer::buffersHandedOut();
            return RunLoop::main().runUntil([&] { return AVAudioPlayer::buffersHandedOut() > before + 2; }, 5);
        };
        EXPECT_TRUE(prompt([&] { player->play(); }));
        ASSERT_TRUE(sounding());
        EXPECT_TRUE(prompt([&] { player->pause(); }));
        EXPECT_TRUE(prompt([&] { player->play(); }));
        ASSERT_TRUE(sounding());
        EXPECT_TRUE(prompt([&] { player->stop(); }));
        EXPECT_FALSE(player->isPlaying());
        EXPECT_TRUE(prompt([&] { player->play(); }));  // the device opens again
        ASSERT_TRUE(sounding());
        EXPECT_TRUE(prompt([&] { player.reset(); }));
    }
}
