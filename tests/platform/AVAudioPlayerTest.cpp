#include "platform/media/AVAudioPlayer.h"

#include <sndfile.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "platform/kit/RunLoop.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

// A mono 16-bit WAV of `frames` samples at 8000 Hz (a quiet tone).
void writeWav(const fs::path& file, int frames) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(file.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sf, nullptr) << sf_strerror(nullptr);
    std::vector<short> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) samples[i] = static_cast<short>(3000 * std::sin(i * 0.3));
    sf_writef_short(sf, samples.data(), frames);
    sf_close(sf);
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

}  // namespace

// The SDL output (SDL's dummy driver, real time): the first buffer is queued
// by play() itself, the position follows what the device has taken, pause
// holds it, and the end is reported once on the main loop.
class AVAudioPlayerSdlTest : public testsupport::DocumentsTest {
protected:
    void SetUp() override {
        DocumentsTest::SetUp();
        RunLoop::main().setClock(nullptr);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        AVAudioPlayer::setAudioOutputEnabled(true);
        if (!AVAudioPlayer::audioOutputEnabled()) GTEST_SKIP() << "SDL's audio could not start";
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
    EXPECT_GT(AVAudioPlayer::buffersHandedOut(), before);  // queued before play() returned
    EXPECT_TRUE(player->isPlaying());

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
