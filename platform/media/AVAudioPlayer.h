#pragma once
// Plays one local audio file (anything libsndfile decodes: WAV, FLAC, Ogg,
// MP3 ...). Used on the main thread only.
//
// Sound reaches the speakers through SDL2 only once the window program has
// switched the audio output on (setAudioOutputEnabled). Otherwise, and in
// screen tests, the player uses a silent output whose position follows the
// main run loop's clock, so a manual clock (RunLoop::useManualClock +
// advance) moves playback forward and fires the end-of-playback report.
//
// With SDL, the first play() opens the device, decodes and queues the first
// buffer itself (so sound starts without waiting for a thread to wake) and
// starts a feeder thread that keeps about 40 ms queued ahead.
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
    // Turning it on initialises SDL's audio; when that fails it stays off.
    static void setAudioOutputEnabled(bool enabled);
    static bool audioOutputEnabled();
    // Buffers handed to the SDL output so far, all players together (read
    // from any thread; for measuring the way to first sound).
    static uint64_t buffersHandedOut();

private:
    struct Decoder;
    AVAudioPlayer();

    struct Feeder;
    void startOutput();
    bool openDevice();
    void closeDevice();
    // Pauses the device and stops the feeder topping its queue up.
    void pauseOutput();
    void scheduleFinish();
    void cancelFinish();
    void finished(uint64_t generation);

    std::filesystem::path m_file;
    std::unique_ptr<Decoder> m_decoder;
    double m_duration = 0;
    int m_sampleRate = 0;
    int m_channels = 0;
    int64_t m_frames = 0;

    AVAudioPlayerDelegate* m_delegate = nullptr;
    bool m_playing = false;
    // Silent output: the position at m_anchorClock, when playing.
    double m_position = 0;
    double m_anchorClock = 0;
    std::shared_ptr<Timer> m_finishTimer;
    // Each play/seek/pause starts a new generation; older end reports are stale.
    uint64_t m_generation = 0;

    // SDL output (0 when silent) and the thread keeping its queue filled.
    uint32_t m_device = 0;
    std::unique_ptr<Feeder> m_feeder;
};
