#pragma once
// Plays one local audio file (what AudioDecoder decodes: MP3, AAC, M4A, WAV,
// AIFF, CAF, WMA, FLAC, Ogg). Used on the main thread only, and never makes
// it wait on the file or the sound device.
//
// Each player has a thread of its own. Making a player checks on the main
// thread only that the path names a regular file (opened without blocking,
// so a FIFO or a device is refused at once); the thread then opens and
// probes it. initWithContentsOfURL waits a few milliseconds for that
// (kOpenWait): a file read by then gives its player or nullptr as before;
// one that takes longer gives a player still loading (isLoading(), duration
// 0), and its delegate hears audioPlayerDidLoad on the main loop once the
// file is read or refused. A play asked for while loading starts once the
// file is read. On the manual clock of tests, where time passes only when
// the test moves it, the wait lasts until the file is read, so that what a
// test sees does not depend on the machine's speed.
//
// Sound reaches the speakers through SDL2 only once the window program has
// switched the audio output on (setAudioOutputEnabled). Otherwise, and in
// screen tests, the player uses a silent output whose position follows the
// main run loop's clock, so a manual clock (RunLoop::useManualClock +
// advance) moves playback forward and fires the end-of-playback report.
//
// With SDL, the player's thread opens, feeds, pauses and closes the device
// and decodes, seeks and queues the sound: play(), pause(), stop(),
// setCurrentTime() and the player's end only hand it what to do, and
// currentTime() reads the position the thread publishes, without a lock.
// The thread decodes and queues the first buffer as soon as play() wakes it
// and keeps about 40 ms queued ahead; a device that cannot open leaves
// playback silent, on the clock.
//
// The delegate (not owned) hears audioPlayerDidFinishPlayingsuccessfully on
// the main loop when playback reaches the end; it may drop the player from
// inside that report.

#include <cstdint>
#include <filesystem>
#include <memory>

class AVAudioPlayer;
class Timer;

class AVAudioPlayerDelegate {
public:
    virtual ~AVAudioPlayerDelegate() = default;
    // Playback reached the end; the player is back at position 0.
    virtual void audioPlayerDidFinishPlayingsuccessfully(AVAudioPlayer* player, bool flag) = 0;
    // A player that was still loading when made has read its file (`ok`:
    // duration() is known now) or found it to be no audio it plays (it then
    // plays nothing).
    virtual void audioPlayerDidLoad(AVAudioPlayer* /*player*/, bool /*ok*/) {}
};

class AVAudioPlayer : public std::enable_shared_from_this<AVAudioPlayer> {
public:
    // How long making a player waits for its thread to read the file.
    static constexpr double kOpenWait = 0.004;
    // Changes that wait (seconds; negative: back to kOpenWait, or to the
    // outcome on a manual clock), for tests of players made still loading.
    static void setOpenWait(double seconds);

    // A player of the file, or nullptr when it is no regular file or is
    // found within kOpenWait not to be audio it plays.
    static std::shared_ptr<AVAudioPlayer> initWithContentsOfURL(const std::filesystem::path& file);

    ~AVAudioPlayer();
    AVAudioPlayer(const AVAudioPlayer&) = delete;
    AVAudioPlayer& operator=(const AVAudioPlayer&) = delete;

    // Readies playback; the output itself is opened by the first play().
    bool prepareToPlay();
    // Plays from the current position (once loaded); false when there is
    // nothing to play.
    bool play();
    // Stops playing and keeps the position.
    void pause();
    // Stops playing and lets go of the output; the position is kept.
    void stop();

    bool isPlaying() const { return m_playing; }
    // The file is still being read on the player's thread.
    bool isLoading() const { return m_loading; }
    // Seconds; 0 while loading and for a file found to be no audio.
    double duration() const { return m_duration; }
    // Seconds from the start, 0 ... duration.
    double currentTime() const;
    void setCurrentTime(double seconds);

    AVAudioPlayerDelegate* delegate() const { return m_delegate; }
    void setDelegate(AVAudioPlayerDelegate* delegate) { m_delegate = delegate; }

    const std::filesystem::path& url() const { return m_file; }

    // Switched on by the window program to hear the sound; off by default.
    // SDL's audio then starts when the first player is made (or the output is
    // asked about), so a program that plays nothing loads no sound driver;
    // when it cannot start the output stays off. Turning it off waits (at
    // most 2 s) for the output threads of players already gone to close
    // their devices.
    static void setAudioOutputEnabled(bool enabled);
    static bool audioOutputEnabled();
    // Buffers handed to the SDL output so far, all players together (read
    // from any thread; for measuring the way to first sound).
    static uint64_t buffersHandedOut();

private:
    struct Output;
    AVAudioPlayer();

    // The thread's outcome of reading the file, taken on the main thread.
    bool takeLoad();
    void loaded(uint64_t);
    void startOutput();
    // Tells the output thread to stop feeding (pause) and, with `close`, to
    // let go of the device.
    void pauseOutput(bool close);
    // The output thread could not open a device: playback goes on silently.
    void outputFailed(uint64_t generation);
    void scheduleFinish();
    void cancelFinish();
    void finished(uint64_t generation);

    std::filesystem::path m_file;
    bool m_loading = true;
    bool m_failed = false;
    // Playing goes through SDL (chosen when the file is read).
    bool m_sdl = false;
    double m_duration = 0;
    int m_sampleRate = 0;
    int m_channels = 0;

    AVAudioPlayerDelegate* m_delegate = nullptr;
    bool m_playing = false;
    // The position when not playing, and where the current playing started.
    double m_position = 0;
    // Silent output: the loop's clock at m_position, when playing.
    double m_anchorClock = 0;
    std::shared_ptr<Timer> m_finishTimer;
    // Each play/seek/pause starts a new generation; older end reports are stale.
    uint64_t m_generation = 0;
    // The next play starts at m_position rather than where the output paused.
    bool m_moved = false;

    // The player's thread and what it shares with it (the thread may
    // outlive the player while it closes the device).
    std::shared_ptr<Output> m_output;
    // The device could not open: this player stays silent.
    bool m_silent = false;
};
