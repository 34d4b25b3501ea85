// The audio player bar on the silent output and the manual clock: the
// "mm:ss" times, loading, play, pause, replay, the end of playback and the
// owner's stop.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/Utility.h"
#include "tests/support/ScreenHarness.h"
#include "ui/listening/SpokePlayAudioView.h"

namespace fs = std::filesystem;

namespace {

// A mono 16-bit PCM WAV of `seconds` at 8000 Hz (a quiet tone), written as
// its 44-byte header and the samples.
void writeWav(const fs::path& file, double seconds) {
    const uint32_t frames = static_cast<uint32_t>(std::lround(seconds * 8000));
    std::string data;
    auto put = [&data](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) data.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    data += "RIFF";
    put(36 + frames * 2, 4);
    data += "WAVEfmt ";
    put(16, 4);
    put(1, 2);         // PCM
    put(1, 2);         // mono
    put(8000, 4);      // frames per second
    put(8000 * 2, 4);  // bytes per second
    put(2, 2);         // bytes per frame
    put(16, 2);        // bits per sample
    data += "data";
    put(frames * 2, 4);
    for (uint32_t i = 0; i < frames; ++i)
        put(static_cast<uint16_t>(static_cast<int16_t>(3000 * std::sin(i * 0.3))), 2);
    testsupport::writeFile(file, data);
}

TEST(SpokePlayAudioViewTime, MinutesAndSecondsModuloAnHour) {
    const std::vector<std::pair<double, std::string>> cases{
        {0, "00:00"},      {0.99, "00:00"},   {59.9, "00:59"},      {61.9, "01:01"}, {125.6, "02:05"},
        {3599.9, "59:59"}, {3600, "00:00"},   {3725, "02:05"},      {-0.4, "00:00"}, {-75, "00:00"},
        {NAN, "00:00"},    {INFINITY, "00:00"}, {7325.5, "02:05"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(SpokePlayAudioView::timeText(seconds), text) << seconds;
}

class PlayerBarTest : public testsupport::ScreenTest {
protected:
    // The bar at the bottom of a plain screen, as the listening screen lays it.
    SpokePlayAudioView* showBar() {
        auto screen = std::make_shared<UIViewController>();
        show(std::make_shared<UINavigationController>(screen));
        const CGRect b = screen->view()->bounds();
        auto bar = std::make_shared<SpokePlayAudioView>(
            CGRectMake(0, b.size.height - 98, b.size.width, 98));
        screen->view()->addSubview(bar);
        m_screen = screen;
        return bar.get();
    }
    fs::path wav(double seconds) {
        fs::path file = m_dir.path() / ("take" + std::to_string(int(seconds * 10)) + ".wav");
        writeWav(file, seconds);
        return file;
    }
    static std::string playImage(SpokePlayAudioView* bar) {
        auto image = bar->btPlay()->backgroundImageForState(UIControlStateNormal);
        return image ? image->name() : "";
    }
    static std::pair<std::string, std::string> times(SpokePlayAudioView* bar) {
        return {bar->labelTimeBegin()->text(), bar->labelTimeEnd()->text()};
    }
    using Times = std::pair<std::string, std::string>;

    testsupport::TempDir m_dir;
    std::shared_ptr<UIViewController> m_screen;
};

TEST_F(PlayerBarTest, BuiltWithItsControlsOnEachDevice) {
    for (auto [idiom, slider, begin, end] :
         {std::tuple{UIUserInterfaceIdiomPhone, CGRectMake(50, 6, 220, 15), CGRectMake(-5, 6, 45, 15),
                     CGRectMake(275, 6, 45, 15)},
          std::tuple{UIUserInterfaceIdiomPad, CGRectMake(365, 34, 456, 15), CGRectMake(310, 34, 45, 15),
                     CGRectMake(831, 34, 45, 15)}}) {
        useDevice(idiom, 7);
        SpokePlayAudioView* bar = showBar();
        EXPECT_EQ(bar->frame().size.height, 98);
        EXPECT_EQ(bar->mSlider()->frame(), slider);
        EXPECT_EQ(bar->labelTimeBegin()->frame(), begin);
        EXPECT_EQ(bar->labelTimeEnd()->frame(), end);
        EXPECT_EQ(bar->labelTimeBegin()->textAlignment(), NSTextAlignmentRight);
        EXPECT_EQ(bar->labelTimeEnd()->textAlignment(), NSTextAlignmentLeft);
        EXPECT_FALSE(bar->mSlider()->isEnabled());
        // Buttons half the size of their images.
        const CGSize replay = Utility::GetPic("btn_replay")->size();
        EXPECT_EQ(bar->btStop()->frame(), CGRectMake(57, 30, replay.width / 2, replay.height / 2));
        EXPECT_EQ(bar->btPlay()->frame().origin, CGPointMake(144, 30));
        EXPECT_EQ(bar->buttonText()->frame().origin, CGPointMake(228, 30));
        EXPECT_EQ(playImage(bar), "btn_play");
        EXPECT_FALSE(bar->timerRunning());
    }
}

TEST_F(PlayerBarTest, PlayPauseReplayAndTheEndOfPlayback) {
    SpokePlayAudioView* bar = showBar();
    bar->setContentURL(NSURL::fileURLWithPath(wav(61.9)));
    ASSERT_NE(bar->player(), nullptr);
    EXPECT_EQ(times(bar), (Times{"00:00", "01:01"}));
    EXPECT_FLOAT_EQ(bar->mSlider()->maximumValue(), 61.9f);
    EXPECT_TRUE(bar->timerRunning());
    advance(5);  // loaded, not playing: the ticks change nothing
    EXPECT_EQ(times(bar), (Times{"00:00", "01:01"}));

    // The first play makes the player again and plays from 0.
    std::weak_ptr<AVAudioPlayer> loaded = bar->playerRef();
    ASSERT_TRUE(tap(bar->btPlay()));
    EXPECT_TRUE(loaded.expired());
    EXPECT_TRUE(bar->player()->isPlaying());
    EXPECT_EQ(playImage(bar), "btn_switch");
    advance(10.5);
    EXPECT_FLOAT_EQ(bar->mSlider()->value(), 10.5f);
    EXPECT_EQ(times(bar), (Times{"00:10", "00:51"}));

    // Pause keeps the position; play goes on from there.
    ASSERT_TRUE(tap(bar->btPlay()));
    EXPECT_FALSE(bar->player()->isPlaying());
    EXPECT_EQ(playImage(bar), "btn_play");
    advance(20);
    EXPECT_EQ(times(bar), (Times{"00:10", "00:51"}));
    std::weak_ptr<AVAudioPlayer> playing = bar->playerRef();
    ASSERT_TRUE(tap(bar->btPlay()));
    EXPECT_EQ(bar->playerRef().lock(), playing.lock());
    advance(20);
    EXPECT_EQ(times(bar), (Times{"00:30", "00:31"}));

    // The end: a new player at the start, the button back to play, the timer on.
    advance(32);
    ASSERT_NE(bar->player(), nullptr);
    EXPECT_TRUE(playing.expired());
    EXPECT_FALSE(bar->player()->isPlaying());
    EXPECT_FLOAT_EQ(bar->mSlider()->value(), 0);
    EXPECT_EQ(times(bar), (Times{"00:00", "01:01"}));
    EXPECT_EQ(playImage(bar), "btn_play");
    EXPECT_TRUE(bar->timerRunning());
    ASSERT_TRUE(tap(bar->btPlay()));
    advance(2);
    EXPECT_EQ(times(bar), (Times{"00:02", "00:59"}));

    // Replay: rewound, timer stopped, the button keeps its image; the next
    // play starts from the beginning and the times move again.
    ASSERT_TRUE(tap(bar->btStop()));
    EXPECT_FALSE(bar->player()->isPlaying());
    EXPECT_FALSE(bar->timerRunning());
    EXPECT_EQ(times(bar), (Times{"00:00", "01:01"}));
    EXPECT_FLOAT_EQ(bar->mSlider()->value(), 0);
    EXPECT_EQ(playImage(bar), "btn_switch");
    ASSERT_TRUE(tap(bar->btPlay()));
    EXPECT_TRUE(bar->timerRunning());
    advance(3);
    EXPECT_FLOAT_EQ(bar->mSlider()->value(), 3);
    EXPECT_EQ(times(bar), (Times{"00:03", "00:58"}));
}

TEST_F(PlayerBarTest, PlayAfterTheOwnersStopFollowsTheProgressAgain) {
    SpokePlayAudioView* bar = showBar();
    bar->setContentURL(NSURL::fileURLWithPath(wav(30)));
    ASSERT_TRUE(tap(bar->btPlay()));
    advance(4);
    bar->stop();  // the owner's screen went away
    EXPECT_FALSE(bar->timerRunning());
    EXPECT_FALSE(bar->player()->isPlaying());
    advance(10);
    EXPECT_EQ(times(bar), (Times{"00:04", "00:26"}));

    // Back on screen: play goes on from the kept position, and the times follow.
    ASSERT_TRUE(tap(bar->btPlay()));
    EXPECT_TRUE(bar->player()->isPlaying());
    EXPECT_TRUE(bar->timerRunning());
    advance(6);
    EXPECT_EQ(times(bar), (Times{"00:10", "00:20"}));
}

TEST_F(PlayerBarTest, AFileThatIsNoAudioGivesNoPlayer) {
    SpokePlayAudioView* bar = showBar();
    const fs::path text = m_dir.path() / "notes.mp3";
    testsupport::writeFile(text, "not audio at all");
    for (const auto& url : {NSURL::fileURLWithPath(text), NSURL::fileURLWithPath(m_dir.path() / "missing.wav"),
                            NSURL::URLWithString(std::string("http://127.0.0.1/a.wav")), std::shared_ptr<NSURL>()}) {
        bar->setContentURL(url);
        EXPECT_EQ(bar->player(), nullptr);
        EXPECT_FLOAT_EQ(bar->mSlider()->maximumValue(), 0);
        EXPECT_EQ(times(bar), (Times{"00:00", "00:00"}));
        ASSERT_TRUE(tap(bar->btPlay()));
        EXPECT_EQ(playImage(bar), "btn_play");
        ASSERT_TRUE(tap(bar->btStop()));
        EXPECT_EQ(times(bar), (Times{"00:00", "00:00"}));
        advance(1);
    }
}

// A player made before its thread has read the file (as a slow disk or a
// large file leaves it): the bar takes the duration when it is known, a
// play tapped meanwhile starts then, and a file found to be no audio leaves
// no player.
TEST_F(PlayerBarTest, APlayerStillLoadingIsShownOnceItsFileIsRead) {
    struct NoWait {
        NoWait() { AVAudioPlayer::setOpenWait(0); }
        ~NoWait() { AVAudioPlayer::setOpenWait(-1); }
    } noWait;
    SpokePlayAudioView* bar = showBar();
    auto read = [&] { return RunLoop::main().runUntil([&] { return !bar->player() || !bar->player()->isLoading(); }, 10); };
    bar->setContentURL(NSURL::fileURLWithPath(wav(61.9)));
    ASSERT_NE(bar->player(), nullptr);
    ASSERT_TRUE(read());
    EXPECT_EQ(times(bar), (Times{"00:00", "01:01"}));
    EXPECT_FLOAT_EQ(bar->mSlider()->maximumValue(), 61.9f);

    ASSERT_TRUE(tap(bar->btPlay()));  // a new player, perhaps still loading
    EXPECT_EQ(playImage(bar), "btn_switch");
    EXPECT_TRUE(bar->player()->isPlaying());
    ASSERT_TRUE(read());
    EXPECT_TRUE(bar->player()->isPlaying());
    advance(2);
    EXPECT_EQ(times(bar), (Times{"00:02", "00:59"}));

    const fs::path text = m_dir.path() / "notes.mp3";
    testsupport::writeFile(text, "not audio at all, though long enough to be looked at");
    bar->setContentURL(NSURL::fileURLWithPath(text));
    ASSERT_TRUE(read());
    EXPECT_EQ(bar->player(), nullptr);
    EXPECT_EQ(times(bar), (Times{"00:00", "00:00"}));
    EXPECT_FLOAT_EQ(bar->mSlider()->maximumValue(), 0);
}

TEST_F(PlayerBarTest, DestroyedWhilePlayingLeavesNoTimerBehind) {
    auto bar = std::make_shared<SpokePlayAudioView>(CGRectMake(0, 0, 320, 98));
    bar->setContentURL(NSURL::fileURLWithPath(wav(3)));
    bar->btOnPlay(bar->btPlay());
    ASSERT_TRUE(bar->player()->isPlaying());
    bar.reset();
    advance(5);  // ticks and the end of playback would reach the destroyed bar
}

}  // namespace
