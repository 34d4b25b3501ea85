#include "platform/media/AVAudioPlayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kit/RunLoop.h"
#include "platform/media/AudioLibraries.h"

namespace {
std::atomic<bool> s_outputEnabled{false};
std::atomic<uint64_t> s_buffersHandedOut{0};

// Loaded before a decoder or a device exists; used only through them.
const AudioLibraries::SndFile& sndfile() { return *AudioLibraries::sndfile(); }
const AudioLibraries::SdlAudio& sdl() { return *AudioLibraries::sdl(); }
}  // namespace

// The decoder; with the SDL output it is read by play() and by the feeder,
// under the feeder's mutex.
struct AVAudioPlayer::Decoder {
    SNDFILE* file = nullptr;

    ~Decoder() {
        if (file) sndfile().close(file);
    }
};

// The SDL output's queue filler: a thread that waits while nothing plays and
// otherwise keeps kAhead seconds queued, reading the decoder from `frame`.
// When the file is read to its end and the queue has drained it reports the
// end (of its generation) on the main loop.
struct AVAudioPlayer::Feeder {
    static constexpr double kAhead = 0.04;

    Feeder(SNDFILE* file, uint32_t device, int sampleRate, int channels)
        : file(file), device(device), channels(channels), chunk(sampleRate / 100 + 1),
          ahead(static_cast<Uint32>(kAhead * sampleRate) * channels * sizeof(float)),
          buffer(static_cast<size_t>(chunk) * channels) {}

    // Decodes about 10 ms more and queues it; the file's end marks `ended`.
    // Under `mutex`.
    void queueChunk() {
        const sf_count_t got = sndfile().readf_float(file, buffer.data(), chunk);
        if (got > 0) {
            sdl().QueueAudio(device, buffer.data(), static_cast<Uint32>(got * channels * sizeof(float)));
            frame += got;
            ++s_buffersHandedOut;
        }
        if (got < chunk) ended = true;
    }

    SNDFILE* const file;
    const uint32_t device;
    const int channels;
    const sf_count_t chunk;   // frames decoded at a time
    const Uint32 ahead;       // bytes kept queued
    std::vector<float> buffer;

    std::mutex mutex;
    std::condition_variable wake;
    bool quit = false;
    bool feeding = false;      // playing: the queue is kept filled
    bool ended = false;        // the decoder is read to the end
    int64_t frame = 0;         // frames queued since the start of the file
    uint64_t generation = 0;
    std::thread thread;
};

std::shared_ptr<AVAudioPlayer> AVAudioPlayer::initWithContentsOfURL(const std::filesystem::path& file) {
    if (!AudioLibraries::sndfile()) return nullptr;
    SF_INFO info{};
    SNDFILE* sf = sndfile().open(file.c_str(), SFM_READ, &info);
    if (!sf) return nullptr;
    auto decoder = std::make_unique<Decoder>();
    decoder->file = sf;
    if (info.frames <= 0 || info.samplerate <= 0 || info.channels <= 0 || info.channels > 8) return nullptr;
    // The header may promise more than the data holds: decode a first block.
    std::vector<float> probe(static_cast<size_t>(256 * info.channels));
    if (sndfile().readf_float(sf, probe.data(), 256) <= 0 || sndfile().seek(sf, 0, SEEK_SET) != 0) return nullptr;

    std::shared_ptr<AVAudioPlayer> player(new AVAudioPlayer());
    player->m_file = file;
    player->m_sampleRate = info.samplerate;
    player->m_channels = info.channels;
    player->m_frames = info.frames;
    player->m_duration = static_cast<double>(info.frames) / info.samplerate;
    player->m_decoder = std::move(decoder);
    return player;
}

AVAudioPlayer::AVAudioPlayer() = default;

AVAudioPlayer::~AVAudioPlayer() {
    // Going: closing the output schedules no silent end any more.
    m_playing = false;
    cancelFinish();
    closeDevice();
}

void AVAudioPlayer::setAudioOutputEnabled(bool enabled) {
    if (enabled && (!AudioLibraries::sdl() ||
                    (sdl().WasInit(SDL_INIT_AUDIO) == 0 && sdl().InitSubSystem(SDL_INIT_AUDIO) != 0))) {
        s_outputEnabled = false;
        return;
    }
    s_outputEnabled = enabled;
}

bool AVAudioPlayer::audioOutputEnabled() {
    return s_outputEnabled;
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
        if (m_device) {
            std::lock_guard<std::mutex> lock(m_feeder->mutex);
            const auto queued = static_cast<int64_t>(sdl().GetQueuedAudioSize(m_device) / (sizeof(float) * m_channels));
            t = static_cast<double>(m_feeder->frame - queued) / m_sampleRate;
        } else
            t = m_position + (RunLoop::main().now() - m_anchorClock);
    }
    return std::clamp(t, 0.0, m_duration);
}

bool AVAudioPlayer::play() {
    if (m_playing) return true;
    if (m_duration <= 0) return false;
    if (m_position >= m_duration) m_position = 0;
    startOutput();
    return true;
}

void AVAudioPlayer::startOutput() {
    ++m_generation;
    m_playing = true;
    if (audioOutputEnabled() && (m_device || openDevice())) {
        const auto frame = static_cast<sf_count_t>(m_position * m_sampleRate);
        Feeder& f = *m_feeder;
        {
            std::lock_guard<std::mutex> lock(f.mutex);
            sdl().ClearQueuedAudio(m_device);
            sndfile().seek(m_decoder->file, frame, SEEK_SET);
            f.frame = frame;
            f.ended = false;
            f.generation = m_generation;
            // The first buffer is decoded and queued here, so the device
            // has sound the moment it is unpaused; the feeder follows.
            f.queueChunk();
            f.feeding = true;
        }
        f.wake.notify_one();
        sdl().PauseAudioDevice(m_device, 0);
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
    pauseOutput();
}

void AVAudioPlayer::stop() {
    pause();
    closeDevice();
}

void AVAudioPlayer::pauseOutput() {
    if (!m_device) return;
    sdl().PauseAudioDevice(m_device, 1);
    std::lock_guard<std::mutex> lock(m_feeder->mutex);
    m_feeder->feeding = false;
}

void AVAudioPlayer::setCurrentTime(double seconds) {
    seconds = std::clamp(seconds, 0.0, m_duration);
    if (!m_playing) {
        m_position = seconds;
        return;
    }
    pause();
    m_position = seconds;
    startOutput();  // at the very end the finish report follows at once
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
    m_finishTimer.reset();
    pauseOutput();
    // The delegate may let go of this player inside the report.
    std::shared_ptr<AVAudioPlayer> keep = shared_from_this();
    if (m_delegate) m_delegate->audioPlayerDidFinishPlayingsuccessfully(this, true);
}

bool AVAudioPlayer::openDevice() {
    if (m_device) return true;
    SDL_AudioSpec want{};
    SDL_AudioSpec have{};
    want.freq = m_sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = static_cast<Uint8>(m_channels);
    // About 10 ms a buffer; the sound comes from the queue (no callback).
    want.samples = 64;
    while (want.samples < 4096 && want.samples * 100 < m_sampleRate) want.samples *= 2;
    // No changes allowed: SDL converts to what the device wants.
    m_device = sdl().OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!m_device) return false;

    m_feeder = std::make_unique<Feeder>(m_decoder->file, m_device, m_sampleRate, m_channels);
    Feeder* f = m_feeder.get();
    std::weak_ptr<AVAudioPlayer> weak = weak_from_this();
    f->thread = std::thread([f, weak] {
        std::unique_lock<std::mutex> lock(f->mutex);
        while (!f->quit) {
            if (!f->feeding) {
                f->wake.wait(lock, [f] { return f->quit || f->feeding; });
                continue;
            }
            while (!f->ended && sdl().GetQueuedAudioSize(f->device) < f->ahead) f->queueChunk();
            if (f->ended && sdl().GetQueuedAudioSize(f->device) == 0) {
                f->feeding = false;
                const uint64_t generation = f->generation;
                RunLoop::main().post([weak, generation] {
                    if (auto self = weak.lock()) self->finished(generation);
                });
                continue;
            }
            // Woken early by a pause, a seek or the end of the player.
            f->wake.wait_for(lock, std::chrono::milliseconds(5));
        }
    });
    return true;
}

void AVAudioPlayer::closeDevice() {
    if (!m_device) return;
    if (m_playing) m_position = currentTime();
    {
        std::lock_guard<std::mutex> lock(m_feeder->mutex);
        m_feeder->quit = true;
    }
    m_feeder->wake.notify_one();
    m_feeder->thread.join();
    m_feeder.reset();
    sdl().CloseAudioDevice(m_device);
    m_device = 0;
    if (m_playing) {
        // Playback goes on silently, following the loop's clock.
        m_anchorClock = RunLoop::main().now();
        scheduleFinish();
    }
}
