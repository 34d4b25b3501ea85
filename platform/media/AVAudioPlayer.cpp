#include "platform/media/AVAudioPlayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/kit/RunLoop.h"
#include "platform/media/AudioDecoder.h"
#include "platform/media/AudioLibraries.h"
#include "platform/media/DriverMessages.h"

namespace {
std::atomic<bool> s_outputWanted{false};   // switched on by the window program
std::atomic<bool> s_outputEnabled{false};  // and SDL's audio has started
std::atomic<uint64_t> s_buffersHandedOut{0};

// Loaded before a device exists; used only through one.
const AudioLibraries::SdlAudio& sdl() { return *AudioLibraries::sdl(); }

// The order of the output threads' device changes. Some SDL drivers (the
// dummy one among them) open one output at a time, so a device that the main
// thread asked to close (stop, or the player going) must be closed before one
// asked for later opens: each request takes a ticket, an opening waits until
// no close of an earlier ticket is still pending. Never destroyed: an output
// thread may end while the program exits.
struct DeviceOrder {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<uint64_t> closing;  // tickets of closes not done yet
    uint64_t next = 0;

    uint64_t ticket(bool close) {
        std::lock_guard<std::mutex> lock(mutex);
        if (close) closing.insert(next + 1);
        return ++next;
    }
    void closed(const std::vector<uint64_t>& tickets) {
        if (tickets.empty()) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (uint64_t t : tickets) closing.erase(t);
        }
        changed.notify_all();
    }
    // Waits (at most `seconds`) until every close before `ticket` is done.
    void waitBefore(uint64_t ticket, double seconds) {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::duration<double>(seconds),
                         [&] { return closing.empty() || *closing.begin() > ticket; });
    }
};
DeviceOrder& deviceOrder() {
    static auto* const order = new DeviceOrder();
    return *order;
}
}  // namespace

// The SDL output: the device, the decoder and the thread that owns both.
// The main thread asks (under `mutex`) what the thread should do; the thread
// opens, feeds, pauses and closes the device, reports the end or a device
// that would not open on the main loop, and goes when asked to quit.
struct AVAudioPlayer::Output {
    static constexpr double kAhead = 0.04;

    Output(std::unique_ptr<AudioDecoder> d, std::weak_ptr<AVAudioPlayer> p)
        : decoder(std::move(d)), player(std::move(p)), sampleRate(decoder->sampleRate()),
          channels(decoder->channels()), chunk(sampleRate / 100 + 1),
          ahead(static_cast<Uint32>(kAhead * sampleRate) * channels * sizeof(float)),
          buffer(static_cast<size_t>(chunk) * channels) {}

    // The thread's loop, until asked to quit; then the device is closed.
    void run();

    // Asked by the main thread.
    bool quit = false;
    bool keepDevice = false;  // false: the device is closed once idle
    bool feeding = false;     // playing: the queue is kept filled
    uint64_t generation = 0;  // of the playing asked for
    int64_t startFrame = 0;   // where it starts...
    bool moved = false;       // ...even when the device could go on where it paused
    uint64_t openTicket = 0;  // the latest play's place in the device order
    std::vector<uint64_t> closeTickets;  // closes asked for and not done yet

    // Kept by the thread, read by the main thread.
    SDL_AudioDeviceID device = 0;
    uint64_t started = 0;  // the generation the device plays
    int64_t frame = 0;     // frames queued since the start of the file

    std::mutex mutex;
    std::condition_variable wake;

private:
    // A new play: open the device if needed, start from startFrame (or go
    // on where the device paused), queue a first buffer and unpause.
    void begin(std::unique_lock<std::mutex>& lock);
    // Keeps `ahead` queued; at the end, once drained, reports it.
    void topUp();
    // Decodes about 10 ms more and queues it; the file's end marks `ended`.
    void queueChunk();
    void closeDevice(std::unique_lock<std::mutex>& lock);
    void report(void (AVAudioPlayer::*what)(uint64_t), uint64_t generation);

    const std::unique_ptr<AudioDecoder> decoder;
    const std::weak_ptr<AVAudioPlayer> player;
    const int sampleRate;
    const int channels;
    const int64_t chunk;  // frames decoded at a time
    const Uint32 ahead;   // bytes kept queued
    std::vector<float> buffer;
    bool devicePaused = true;
    bool resumable = false;  // the queue goes on from the last playing without a gap
    bool ended = false;      // the decoder is read to the end
};

void AVAudioPlayer::Output::run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        if (device && (quit || !keepDevice)) closeDevice(lock);
        if (quit) break;  // the last tickets go once the thread is done
        if (!closeTickets.empty()) {
            // Closed, or wanted again since: later openings may go ahead.
            const std::vector<uint64_t> done = std::move(closeTickets);
            closeTickets.clear();
            lock.unlock();
            deviceOrder().closed(done);
            lock.lock();
        } else if (feeding && started != generation) {
            begin(lock);
        } else if (feeding) {
            topUp();
            // Woken early by a pause, a seek or the end of the player.
            wake.wait_for(lock, std::chrono::milliseconds(5));
        } else {
            if (device && !devicePaused) {
                sdl().PauseAudioDevice(device, 1);
                devicePaused = true;
            }
            wake.wait(lock, [this] {
                return quit || feeding || (device && !keepDevice) || !closeTickets.empty();
            });
        }
    }
}

void AVAudioPlayer::Output::begin(std::unique_lock<std::mutex>& lock) {
    const uint64_t playing = generation;
    if (!device) {
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(channels);
        // About 10 ms a buffer; the sound comes from the queue (no callback).
        want.samples = 64;
        while (want.samples < 4096 && want.samples * 100 < sampleRate) want.samples *= 2;
        const uint64_t ticket = openTicket;
        lock.unlock();
        deviceOrder().waitBefore(ticket, 2.0);
        // No changes allowed: SDL converts to what the device wants.
        const SDL_AudioDeviceID opened = sdl().OpenAudioDevice(nullptr, 0, &want, &have, 0);
        lock.lock();
        if (!opened) {
            feeding = false;
            keepDevice = false;
            report(&AVAudioPlayer::outputFailed, playing);
            return;
        }
        device = opened;
        devicePaused = true;
        resumable = false;
        // Asked something else meanwhile: the loop sees to it.
        if (quit || !feeding || generation != playing) return;
    }
    if (moved || !resumable) {
        sdl().ClearQueuedAudio(device);
        decoder->seek(startFrame);
        frame = decoder->position();
        ended = false;
        // The first buffer goes out before the device is unpaused, so that
        // it has sound at once.
        queueChunk();
    }
    moved = false;
    resumable = true;
    started = playing;
    sdl().PauseAudioDevice(device, 0);
    devicePaused = false;
}

void AVAudioPlayer::Output::topUp() {
    while (!ended && sdl().GetQueuedAudioSize(device) < ahead) queueChunk();
    if (ended && sdl().GetQueuedAudioSize(device) == 0) {
        feeding = false;
        resumable = false;
        report(&AVAudioPlayer::finished, started);
    }
}

void AVAudioPlayer::Output::queueChunk() {
    const int64_t got = decoder->read(buffer.data(), chunk);
    if (got > 0) {
        sdl().QueueAudio(device, buffer.data(), static_cast<Uint32>(got * channels * sizeof(float)));
        frame += got;
        ++s_buffersHandedOut;
    }
    if (got < chunk) ended = true;
}

void AVAudioPlayer::Output::closeDevice(std::unique_lock<std::mutex>& lock) {
    if (!device) return;
    const SDL_AudioDeviceID closing = device;
    device = 0;
    resumable = false;
    devicePaused = true;
    // Closing waits for SDL's own audio thread: outside the lock, so that
    // the main thread asking the position never waits for it.
    lock.unlock();
    sdl().CloseAudioDevice(closing);
    lock.lock();
}

void AVAudioPlayer::Output::report(void (AVAudioPlayer::*what)(uint64_t), uint64_t generation) {
    RunLoop::main().post([weak = player, what, generation] {
        if (auto self = weak.lock()) ((*self).*what)(generation);
    });
}

// ---- The player ----

std::shared_ptr<AVAudioPlayer> AVAudioPlayer::initWithContentsOfURL(const std::filesystem::path& file) {
    auto decoder = AudioDecoder::open(file);
    if (!decoder) return nullptr;
    std::shared_ptr<AVAudioPlayer> player(new AVAudioPlayer());
    player->m_file = file;
    player->m_sampleRate = decoder->sampleRate();
    player->m_channels = decoder->channels();
    player->m_duration = decoder->duration();
    player->m_decoder = std::move(decoder);
    // The output starts with the first player made, before its first play.
    audioOutputEnabled();
    return player;
}

AVAudioPlayer::AVAudioPlayer() = default;

AVAudioPlayer::~AVAudioPlayer() {
    m_playing = false;
    cancelFinish();
    if (!m_output) return;
    // The thread closes the device and goes on its own; nobody waits here.
    const uint64_t ticket = deviceOrder().ticket(true);
    {
        std::lock_guard<std::mutex> lock(m_output->mutex);
        m_output->quit = true;
        m_output->closeTickets.push_back(ticket);
    }
    m_output->wake.notify_one();
}

void AVAudioPlayer::setAudioOutputEnabled(bool enabled) {
    s_outputWanted = enabled;
    if (enabled) return;
    s_outputEnabled = false;
    // Every device asked to close so far is closed.
    deviceOrder().waitBefore(deviceOrder().ticket(false), 2.0);
}

bool AVAudioPlayer::audioOutputEnabled() {
    if (!s_outputWanted || s_outputEnabled) return s_outputEnabled;
    // SDL's audio starts the first time it is needed: its drivers (PulseAudio,
    // ALSA) load then, not with the window. When it cannot start, the output
    // stays off.
    DriverMessages::quietAudioDrivers();
    if (!AudioLibraries::sdl() ||
        (sdl().WasInit(SDL_INIT_AUDIO) == 0 && sdl().InitSubSystem(SDL_INIT_AUDIO) != 0)) {
        s_outputWanted = false;
        return false;
    }
    s_outputEnabled = true;
    return true;
}

uint64_t AVAudioPlayer::buffersHandedOut() {
    return s_buffersHandedOut;
}

bool AVAudioPlayer::prepareToPlay() {
    // The device is opened by play(): a player made and dropped unplayed
    // (the bar makes a new one for its first play) costs no device.
    return true;
}

double AVAudioPlayer::currentTime() const {
    double t = m_position;
    if (m_playing) {
        if (m_output && !m_silent) {
            Output& o = *m_output;
            std::lock_guard<std::mutex> lock(o.mutex);
            if (o.device && o.started == m_generation) {
                const auto queued = static_cast<int64_t>(sdl().GetQueuedAudioSize(o.device) / (sizeof(float) * m_channels));
                t = static_cast<double>(o.frame - queued) / m_sampleRate;
            }
        } else {
            t = m_position + (RunLoop::main().now() - m_anchorClock);
        }
    }
    return std::clamp(t, 0.0, m_duration);
}

bool AVAudioPlayer::play() {
    if (m_playing) return true;
    if (m_duration <= 0) return false;
    if (m_position >= m_duration) {
        m_position = 0;
        m_moved = true;
    }
    startOutput();
    return true;
}

void AVAudioPlayer::startOutput() {
    ++m_generation;
    m_playing = true;
    if (audioOutputEnabled() && !m_silent && (m_output || m_decoder)) {
        if (!m_output) {
            m_output = std::make_shared<Output>(std::move(m_decoder), weak_from_this());
            std::thread([o = m_output]() mutable {
                o->run();
                const std::vector<uint64_t> done = std::move(o->closeTickets);
                o.reset();  // the decoder goes with the thread
                deviceOrder().closed(done);
            }).detach();
        }
        Output& o = *m_output;
        {
            std::lock_guard<std::mutex> lock(o.mutex);
            o.generation = m_generation;
            o.startFrame = static_cast<int64_t>(m_position * m_sampleRate);
            o.moved = o.moved || m_moved;
            o.feeding = true;
            o.keepDevice = true;
            o.openTicket = deviceOrder().ticket(false);
        }
        m_moved = false;
        o.wake.notify_one();
    } else {
        m_anchorClock = RunLoop::main().now();
        scheduleFinish();
    }
}

void AVAudioPlayer::pause() {
    if (!m_playing) return;
    m_position = currentTime();
    m_playing = false;
    ++m_generation;
    cancelFinish();
    pauseOutput(false);
}

void AVAudioPlayer::stop() {
    pause();
    pauseOutput(true);
}

void AVAudioPlayer::pauseOutput(bool close) {
    if (!m_output) return;
    const uint64_t ticket = close ? deviceOrder().ticket(true) : 0;
    {
        std::lock_guard<std::mutex> lock(m_output->mutex);
        m_output->feeding = false;
        if (close) {
            m_output->keepDevice = false;
            m_output->closeTickets.push_back(ticket);
        }
    }
    m_output->wake.notify_one();
}

void AVAudioPlayer::setCurrentTime(double seconds) {
    seconds = std::clamp(seconds, 0.0, m_duration);
    const bool playing = m_playing;
    pause();
    m_position = seconds;
    m_moved = true;
    if (playing) startOutput();  // at the very end the finish report follows at once
}

void AVAudioPlayer::outputFailed(uint64_t generation) {
    m_silent = true;
    if (!m_playing || generation != m_generation) return;
    // Playback goes on silently, following the loop's clock.
    m_anchorClock = RunLoop::main().now();
    scheduleFinish();
}

void AVAudioPlayer::scheduleFinish() {
    cancelFinish();
    std::weak_ptr<AVAudioPlayer> weak = weak_from_this();
    const uint64_t generation = m_generation;
    m_finishTimer = RunLoop::main().scheduleTimer(std::max(0.0, m_duration - m_position), false, [weak, generation] {
        if (auto self = weak.lock()) self->finished(generation);
    });
}

void AVAudioPlayer::cancelFinish() {
    if (m_finishTimer) m_finishTimer->invalidate();
    m_finishTimer.reset();
}

void AVAudioPlayer::finished(uint64_t generation) {
    if (!m_playing || generation != m_generation) return;  // paused, moved or stopped since
    m_playing = false;
    ++m_generation;
    m_position = 0;
    m_moved = true;
    m_finishTimer.reset();
    pauseOutput(false);
    // The delegate may let go of this player inside the report.
    std::shared_ptr<AVAudioPlayer> keep = shared_from_this();
    if (m_delegate) m_delegate->audioPlayerDidFinishPlayingsuccessfully(this, true);
}
