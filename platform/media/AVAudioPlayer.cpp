#include "platform/media/AVAudioPlayer.h"

#include <unistd.h>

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
std::atomic<double> s_openWait{-1};  // negative: the default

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

// The player's thread and what it shares with the player. The thread reads
// the file, then opens, feeds, pauses and closes the device. The main
// thread hands it what to do under `mutex`, which either side holds only to
// copy a few fields: the thread never decodes, seeks or calls SDL under it.
// The thread publishes the position it has played without a lock, reports
// the end, a device that would not open and the file's outcome on the main
// loop, and goes when asked to quit.
struct AVAudioPlayer::Output {
    static constexpr double kAhead = 0.04;

    Output(int file, std::weak_ptr<AVAudioPlayer> p) : fd(file), player(std::move(p)) {}
    ~Output() {
        if (fd >= 0) ::close(fd);
    }

    // The thread: reads the file, then serves the player until it quits.
    void run();

    std::mutex mutex;
    std::condition_variable wake;    // the thread waits for what to do
    std::condition_variable loaded;  // the maker waits for the file's outcome

    // The file's outcome, set once by the thread.
    enum class Load { Pending, Ready, Failed } load = Load::Pending;
    int sampleRate = 0;
    int channels = 0;
    double duration = 0;
    bool throughSdl = false;  // SDL's output started: play through it

    // Asked by the main thread; `asked` counts the changes.
    uint64_t asked = 0;
    bool quit = false;
    bool keepDevice = false;  // false: the device is closed once idle
    bool feeding = false;     // playing: the queue is kept filled
    uint64_t generation = 0;  // of the playing asked for
    int64_t startFrame = 0;   // where it starts...
    bool moved = false;       // ...even when the device could go on where it paused
    uint64_t openTicket = 0;  // the latest play's place in the device order
    std::vector<uint64_t> closeTickets;  // closes asked for and not done yet

    // Set with quit: reading the file stops at once.
    std::atomic<bool> interrupt{false};

    // The position played: written by the thread, read by the main thread
    // without waiting (a sequence lock: an odd count is a write under way).
    void publish(uint64_t playing, int64_t frame);
    bool played(uint64_t playing, int64_t& frame) const;

private:
    // A new play: open the device if needed, start from `from` (or go on
    // where the device paused), queue a first buffer and unpause. False when
    // the device would not open (reported).
    bool begin(uint64_t playing, int64_t from, bool move, uint64_t ticket);
    // Keeps `ahead` queued; false once drained at the end (reported).
    bool topUp();
    // Decodes about 10 ms more and queues it; the file's end marks `ended`.
    void queueChunk();
    void closeDevice();
    void publishQueued();
    void report(void (AVAudioPlayer::*what)(uint64_t), uint64_t generation);

    int fd;
    const std::weak_ptr<AVAudioPlayer> player;
    std::atomic<uint64_t> sequence{0};
    std::atomic<uint64_t> playedGeneration{0};
    std::atomic<int64_t> playedFrame{0};

    // The thread's own.
    std::unique_ptr<AudioDecoder> decoder;
    int64_t chunk = 0;  // frames decoded at a time
    Uint32 ahead = 0;   // bytes kept queued
    std::vector<float> buffer;
    SDL_AudioDeviceID device = 0;
    uint64_t started = 0;  // the generation the device plays
    uint64_t idle = 0;     // a generation ended or failed: nothing to do until asked again
    int64_t frame = 0;     // frames queued since the start of the file
    bool devicePaused = true;
    bool resumable = false;  // the queue goes on from the last playing without a gap
    bool ended = false;      // the decoder is read to the end
};

void AVAudioPlayer::Output::publish(uint64_t playing, int64_t at) {
    const uint64_t s = sequence.load(std::memory_order_relaxed);
    sequence.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    playedGeneration.store(playing, std::memory_order_relaxed);
    playedFrame.store(at, std::memory_order_relaxed);
    sequence.store(s + 2, std::memory_order_release);
}

bool AVAudioPlayer::Output::played(uint64_t playing, int64_t& at) const {
    for (int attempt = 0; attempt < 64; ++attempt) {
        const uint64_t s = sequence.load(std::memory_order_acquire);
        if (s & 1) continue;
        const uint64_t g = playedGeneration.load(std::memory_order_relaxed);
        const int64_t f = playedFrame.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (sequence.load(std::memory_order_relaxed) != s) continue;
        if (g != playing) return false;
        at = f;
        return true;
    }
    return false;
}

void AVAudioPlayer::Output::run() {
    // Reading the file: FFmpeg (loaded here the first time) opens and probes
    // it; SDL's audio starts here with the first player that plays sound.
    decoder = AudioDecoder::open(fd, &interrupt);
    fd = -1;  // the decoder's now
    const bool triedSdl = decoder && s_outputWanted;
    const bool withSdl = triedSdl && AVAudioPlayer::audioOutputEnabled();
    if (decoder) {
        const int rate = decoder->sampleRate();
        chunk = rate / 100 + 1;
        ahead = static_cast<Uint32>(kAhead * rate) * static_cast<Uint32>(decoder->channels()) * sizeof(float);
        buffer.resize(static_cast<size_t>(chunk) * static_cast<size_t>(decoder->channels()));
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (decoder) {
            sampleRate = decoder->sampleRate();
            channels = decoder->channels();
            duration = decoder->duration();
            throughSdl = withSdl;
        }
        load = decoder ? Load::Ready : Load::Failed;
    }
    loaded.notify_all();
    report(&AVAudioPlayer::loaded, 0);

    uint64_t seen = 0;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        // What to do, copied; the work is done without the lock.
        seen = asked;
        const bool quitting = quit;
        const bool keep = keepDevice;
        const bool feed = feeding && decoder;
        const uint64_t playing = generation;
        const int64_t from = startFrame;
        const bool move = moved;
        const uint64_t ticket = openTicket;
        const std::vector<uint64_t> closes = std::move(closeTickets);
        closeTickets.clear();
        const bool starting = feed && playing != started && playing != idle;
        if (starting) moved = false;
        lock.unlock();

        if (device && (quitting || !keep)) closeDevice();
        // Closed, or wanted again since: later openings may go ahead.
        deviceOrder().closed(closes);
        if (quitting) break;
        bool busy = false;
        if (starting) {
            busy = begin(playing, from, move, ticket);
            if (!busy) idle = playing;
        } else if (feed && playing == started && playing != idle) {
            busy = topUp();
            if (!busy) idle = playing;
        } else if (device && !devicePaused) {
            sdl().PauseAudioDevice(device, 1);
            devicePaused = true;
        }

        lock.lock();
        // Woken early by a pause, a seek or the end of the player.
        if (busy) wake.wait_for(lock, std::chrono::milliseconds(5), [&] { return asked != seen; });
        else wake.wait(lock, [&] { return asked != seen; });
    }
    // (Left with the lock released.) What SDL kept for this thread (its
    // error text) goes with it.
    if (triedSdl && AudioLibraries::sdl()) sdl().TLSCleanup();
}

bool AVAudioPlayer::Output::begin(uint64_t playing, int64_t from, bool move, uint64_t ticket) {
    if (!device) {
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = decoder->sampleRate();
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(decoder->channels());
        // About 10 ms a buffer; the sound comes from the queue (no callback).
        want.samples = 64;
        while (want.samples < 4096 && want.samples * 100 < want.freq) want.samples *= 2;
        deviceOrder().waitBefore(ticket, 2.0);
        // No changes allowed: SDL converts to what the device wants.
        device = sdl().OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device) {
            report(&AVAudioPlayer::outputFailed, playing);
            return false;
        }
        devicePaused = true;
        resumable = false;
    }
    if (move || !resumable) {
        sdl().ClearQueuedAudio(device);
        decoder->seek(from);
        frame = decoder->position();
        ended = false;
        // The first buffer goes out before the device is unpaused, so that
        // it has sound at once.
        queueChunk();
    }
    resumable = true;
    started = playing;
    sdl().PauseAudioDevice(device, 0);
    devicePaused = false;
    publishQueued();
    return true;
}

bool AVAudioPlayer::Output::topUp() {
    while (!ended && sdl().GetQueuedAudioSize(device) < ahead) queueChunk();
    publishQueued();
    if (ended && sdl().GetQueuedAudioSize(device) == 0) {
        resumable = false;
        report(&AVAudioPlayer::finished, started);
        return false;
    }
    return true;
}

void AVAudioPlayer::Output::publishQueued() {
    const auto queued =
        static_cast<int64_t>(sdl().GetQueuedAudioSize(device) / (sizeof(float) * static_cast<size_t>(decoder->channels())));
    publish(started, std::max<int64_t>(0, frame - queued));
}

void AVAudioPlayer::Output::queueChunk() {
    const int64_t got = decoder->read(buffer.data(), chunk);
    if (got > 0) {
        sdl().QueueAudio(device, buffer.data(), static_cast<Uint32>(got * decoder->channels() * sizeof(float)));
        frame += got;
        ++s_buffersHandedOut;
    }
    if (got < chunk) ended = true;
}

void AVAudioPlayer::Output::closeDevice() {
    const SDL_AudioDeviceID closing = device;
    device = 0;
    resumable = false;
    devicePaused = true;
    // Waits for SDL's own audio thread; nobody waits for this one.
    sdl().CloseAudioDevice(closing);
}

void AVAudioPlayer::Output::report(void (AVAudioPlayer::*what)(uint64_t), uint64_t generation) {
    RunLoop::main().post([weak = player, what, generation] {
        if (auto self = weak.lock()) ((*self).*what)(generation);
    });
}

// ---- The player ----

std::shared_ptr<AVAudioPlayer> AVAudioPlayer::initWithContentsOfURL(const std::filesystem::path& file) {
    // Only a regular file, checked without blocking; the rest on the thread.
    const int fd = AudioDecoder::openRegularFile(file);
    if (fd < 0) return nullptr;
    std::shared_ptr<AVAudioPlayer> player(new AVAudioPlayer());
    player->m_file = file;
    player->m_output = std::make_shared<Output>(fd, player->weak_from_this());
    std::thread([o = player->m_output]() mutable {
        o->run();
        o.reset();  // the decoder goes with the thread
    }).detach();

    // A manual clock: the outcome, however long it takes (reading is
    // bounded); otherwise a few milliseconds at most.
    const double chosen = s_openWait;
    const double wait = chosen >= 0 ? chosen : RunLoop::main().hasManualClock() ? 60.0 : kOpenWait;
    {
        Output& o = *player->m_output;
        std::unique_lock<std::mutex> lock(o.mutex);
        o.loaded.wait_for(lock, std::chrono::duration<double>(wait), [&] { return o.load != Output::Load::Pending; });
    }
    if (!player->takeLoad() && !player->m_loading) return nullptr;
    return player;
}

void AVAudioPlayer::setOpenWait(double seconds) {
    s_openWait = seconds;
}

AVAudioPlayer::AVAudioPlayer() = default;

AVAudioPlayer::~AVAudioPlayer() {
    m_playing = false;
    cancelFinish();
    if (!m_output) return;
    // The thread stops reading, closes the device and goes on its own;
    // nobody waits here.
    m_output->interrupt = true;
    const uint64_t ticket = m_sdl ? deviceOrder().ticket(true) : 0;
    {
        std::lock_guard<std::mutex> lock(m_output->mutex);
        m_output->quit = true;
        if (m_sdl) m_output->closeTickets.push_back(ticket);
        ++m_output->asked;
    }
    m_output->wake.notify_one();
}

bool AVAudioPlayer::takeLoad() {
    if (!m_loading) return !m_failed;
    Output& o = *m_output;
    {
        std::lock_guard<std::mutex> lock(o.mutex);
        if (o.load == Output::Load::Pending) return false;
        m_loading = false;
        m_failed = o.load == Output::Load::Failed;
        m_sampleRate = o.sampleRate;
        m_channels = o.channels;
        m_duration = o.duration;
        m_sdl = o.throughSdl && s_outputEnabled;
    }
    m_position = std::clamp(m_position, 0.0, m_duration);
    return !m_failed;
}

void AVAudioPlayer::loaded(uint64_t) {
    if (!m_loading) return;  // taken when the player was made
    const bool ok = takeLoad();
    std::shared_ptr<AVAudioPlayer> keep = shared_from_this();
    if (ok && m_playing) {
        // Asked to play while loading.
        if (m_position >= m_duration) m_position = 0;
        m_moved = true;
        m_playing = false;
        startOutput();
    } else if (!ok) {
        m_playing = false;
        ++m_generation;
    }
    if (m_delegate) m_delegate->audioPlayerDidLoad(this, ok);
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
    // Player threads may ask at once: SDL's audio starts once.
    static std::mutex starting;
    std::lock_guard<std::mutex> lock(starting);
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
    if (m_playing && !m_loading) {
        if (m_sdl && !m_silent) {
            // What the thread has published for this playing; until it has
            // begun (a seek under way), where it was asked to start.
            int64_t frame = 0;
            if (m_output->played(m_generation, frame)) t = static_cast<double>(frame) / m_sampleRate;
        } else {
            t = m_position + (RunLoop::main().now() - m_anchorClock);
        }
    }
    return m_loading ? std::max(0.0, t) : std::clamp(t, 0.0, m_duration);
}

bool AVAudioPlayer::play() {
    if (m_playing) return true;
    if (m_failed) return false;
    if (m_loading) {
        // Starts once the file is read.
        m_playing = true;
        ++m_generation;
        return true;
    }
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
    if (m_sdl && !m_silent) {
        Output& o = *m_output;
        const uint64_t ticket = deviceOrder().ticket(false);
        {
            std::lock_guard<std::mutex> lock(o.mutex);
            o.generation = m_generation;
            o.startFrame = static_cast<int64_t>(m_position * m_sampleRate);
            o.moved = o.moved || m_moved;
            o.feeding = true;
            o.keepDevice = true;
            o.openTicket = ticket;
            ++o.asked;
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
    if (!m_sdl) return;
    const uint64_t ticket = close ? deviceOrder().ticket(true) : 0;
    {
        std::lock_guard<std::mutex> lock(m_output->mutex);
        m_output->feeding = false;
        if (close) {
            m_output->keepDevice = false;
            m_output->closeTickets.push_back(ticket);
        }
        ++m_output->asked;
    }
    m_output->wake.notify_one();
}

void AVAudioPlayer::setCurrentTime(double seconds) {
    if (!(seconds > 0)) seconds = 0;  // NaN too
    if (m_loading) {
        // Held within the duration once it is known.
        m_position = seconds;
        m_moved = true;
        return;
    }
    seconds = std::min(seconds, m_duration);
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
