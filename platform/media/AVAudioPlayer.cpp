#include "platform/media/AVAudioPlayer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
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

// The decoder; with the SDL output its reading position is the playback
// position. Touched by SDL's audio thread only under SDL_LockAudioDevice.
struct AVAudioPlayer::Decoder {
    SNDFILE* file = nullptr;
    std::weak_ptr<AVAudioPlayer> self;
    std::atomic<int64_t> framesRead{0};
    bool ended = false;
    uint64_t generation = 0;

    ~Decoder() {
        if (file) sndfile().close(file);
    }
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
    decoder->self = player;
    player->m_decoder = std::move(decoder);
    return player;
}

AVAudioPlayer::AVAudioPlayer() = default;

AVAudioPlayer::~AVAudioPlayer() {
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
    // The device is opened by play(): SDL starts its audio thread unpaused
    // then, so the first buffer is asked for at once instead of after the
    // paused thread's next sleep.
    m_prepared = true;
    return true;
}

double AVAudioPlayer::currentTime() const {
    double t = m_position;
    if (m_playing) {
        if (m_device)
            t = static_cast<double>(m_decoder->framesRead.load()) / m_sampleRate;
        else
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
    m_prepared = true;
    if (audioOutputEnabled() && (m_device || openDevice())) {
        const auto frame = static_cast<sf_count_t>(m_position * m_sampleRate);
        sdl().LockAudioDevice(m_device);
        sndfile().seek(m_decoder->file, frame, SEEK_SET);
        m_decoder->framesRead = frame;
        m_decoder->ended = false;
        m_decoder->generation = m_generation;
        sdl().UnlockAudioDevice(m_device);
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
    if (m_device) sdl().PauseAudioDevice(m_device, 1);
}

void AVAudioPlayer::stop() {
    pause();
    closeDevice();
    m_prepared = false;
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
    if (m_device) sdl().PauseAudioDevice(m_device, 1);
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
    // About 10 ms a buffer: playback starts within one buffer of play(), and
    // the position moves in steps of one buffer.
    want.samples = 64;
    while (want.samples < 4096 && want.samples * 100 < m_sampleRate) want.samples *= 2;
    want.callback = &AVAudioPlayer::audioCallback;
    want.userdata = this;
    // No changes allowed: SDL converts to what the device wants.
    m_device = sdl().OpenAudioDevice(nullptr, 0, &want, &have, 0);
    return m_device != 0;
}

void AVAudioPlayer::closeDevice() {
    if (!m_device) return;
    if (m_playing) m_position = currentTime();
    sdl().CloseAudioDevice(m_device);  // waits for a running callback
    m_device = 0;
    if (m_playing) {
        // Playback goes on silently, following the loop's clock.
        m_anchorClock = RunLoop::main().now();
        scheduleFinish();
    }
}

void AVAudioPlayer::audioCallback(void* userdata, uint8_t* stream, int len) {
    auto* player = static_cast<AVAudioPlayer*>(userdata);
    Decoder& d = *player->m_decoder;
    const int frameBytes = static_cast<int>(sizeof(float)) * player->m_channels;
    const sf_count_t want = len / frameBytes;
    sf_count_t got = d.ended ? 0 : sndfile().readf_float(d.file, reinterpret_cast<float*>(stream), want);
    if (got < 0) got = 0;
    d.framesRead += got;
    if (got < want) {
        std::memset(stream + got * frameBytes, 0, static_cast<size_t>(len - got * frameBytes));
        if (!d.ended) {
            d.ended = true;
            std::weak_ptr<AVAudioPlayer> weak = d.self;
            const uint64_t generation = d.generation;
            RunLoop::main().post([weak, generation] {
                if (auto self = weak.lock()) self->finished(generation);
            });
        }
    }
    ++s_buffersHandedOut;
}
