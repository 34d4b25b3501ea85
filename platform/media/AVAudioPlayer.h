#pragma once
// Plays one local audio file (what AudioDecoder decodes: MP3, AAC, M4A, WAV,
// AIFF, CAF, WMA, FLAC, Ogg). Used on the main thread only.
//
// Sound reaches the speakers through SDL2 only once the window program has
// switched the audio output on (setAudioOutputEnabled). Otherwise, and in
// screen tests, the player uses a silent output whose position follows the
// main run loop's clock, so a manual clock (RunLoop::useManualClock +
// advance) moves playback forward and fires the end-of-playback report.
//
// With SDL, each player has an output thread that opens, feeds, pauses and
// closes its device: play(), pause(), stop() and the player's end only tell
// it what to do and never wait on the device. The thread decodes and queues
// the first buffer as soon as play() wakes it and keeps about 40 ms queued
// ahead; a device that cannot open leaves playback silent, on the clock.
//
// The delegate (not owned) hears audioPlayerDidFinishPlayingsuccessfully on
// the main loop when playback reaches the end; it may drop the player from
// inside that report.

#include <cstdint>
#include <filesystem>
#include <memory>

class AVAudioPlayer;
class AudioDecoder;
class Timer;

class AVAudioPlayerDelegate {
public:
    virtual ~AVAudioPlayerDelegate() = default;
    // Playback reached the end; the player is back at position 0.
    virtual void audioPlayerDidFinishPlayingsuccessfully(AVAudioPlayer* player, bool flag) = 0;
};

class AVAudioPlayer : public std::enable_shared_from_this<AVAudioPlayer> {
public:
    // A player of the file, or nullptr when it cannot be read as audio.
    static std::shared_ptr<AVAudioPlayer> initWithContentsOfURL(const std::filesystem::path& file);

    ~AVAudioPlayer();
    AVAudioPlayer(const AVAudioPlayer&) = delete;
    AVAudioPlayer& operator=(const AVAudioPlayer&) = delete;

    // Readies playback; the output itself is opened by the first play().
    bool prepareToPlay();
    // Plays from the current position; false when there is nothing to play.
    bool play();
    // Stops playing and keeps the position.
    void pause();
    // Stops playing and lets go of the output; the position is kept.
    void stop();

    bool isPlaying() const { return m_playing; }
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

    // The SDL output and its thread (shared with the thread, which may
    // outlive the player while it closes the device); nullptr while silent.
    std::shared_ptr<Output> m_output;
    // The decoder until the output thread takes it.
    std::unique_ptr<AudioDecoder> m_decoder;
    // The device could not open: this player stays silent.
    bool m_silent = false;
};
