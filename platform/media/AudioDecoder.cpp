#include "platform/media/AudioDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/media/AudioLibraries.h"

namespace {

const AudioLibraries::Ffmpeg& ff() { return *AudioLibraries::ffmpeg(); }

// The demuxers a listening package's audio may need: MP3, AAC in ADTS,
// M4A/MP4 ("mov,mp4,m4a,..."), WAV, AIFF, CAF, WMA ("asf"), FLAC and Ogg.
// Everything else (playlists, concatenation lists, image sequences...) is
// refused before it reads a byte past the probe.
constexpr const char* kFormats = "mp3,aac,mov,wav,aiff,caf,asf,flac,ogg";
// Packets in a row that the decoder refuses before the file counts as ended.
constexpr int kMaxBadPackets = 64;

bool saneRate(int rate) { return rate >= AudioDecoder::kMinSampleRate && rate <= AudioDecoder::kMaxSampleRate; }
bool saneChannels(int channels) { return channels >= 1 && channels <= AudioDecoder::kMaxChannels; }

}  // namespace

// The open file and its decoding state; replaced whole when the file has to
// be read again from the start.
struct AudioDecoder::Source {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* convert = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    AVRational timeBase{1, 1};
    int64_t startTime = 0;
    bool inputEnded = false;
    int badPackets = 0;
    // What `convert` was made for.
    int convertRate = 0;
    int convertFormat = -1;
    AVChannelLayout convertLayout{};

    ~Source() {
        if (convert) ff().swr_free(&convert);
        ff().av_channel_layout_uninit(&convertLayout);
        if (frame) ff().av_frame_free(&frame);
        if (packet) ff().av_packet_free(&packet);
        if (codec) ff().avcodec_free_context(&codec);
        if (format) ff().avformat_close_input(&format);
    }

    // Opens the file: false when it is no audio we play.
    bool open(const std::filesystem::path& file) {
        AVDictionary* options = nullptr;
        ff().av_dict_set(&options, "format_whitelist", kFormats, 0);
        ff().av_dict_set(&options, "protocol_whitelist", "file", 0);
        // Always through the file protocol: a name with a colon is no address.
        std::error_code ec;
        const std::string url = "file:" + std::filesystem::absolute(file, ec).string();
        const int opened = ec ? -1 : ff().avformat_open_input(&format, url.c_str(), nullptr, &options);
        ff().av_dict_free(&options);
        if (opened < 0) {
            format = nullptr;
            return false;
        }
        // A header with an absurd rate or channel count is refused before
        // anything is decoded.
        if (!headerSane(false) || ff().avformat_find_stream_info(format, nullptr) < 0 || !headerSane(true)) return false;
        stream = ff().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream < 0) return false;
        const AVStream* st = format->streams[stream];
        const AVCodec* decoder = ff().avcodec_find_decoder(st->codecpar->codec_id);
        if (!decoder) return false;
        codec = ff().avcodec_alloc_context3(decoder);
        if (!codec || ff().avcodec_parameters_to_context(codec, st->codecpar) < 0) return false;
        codec->pkt_timebase = st->time_base;
        if (ff().avcodec_open2(codec, decoder, nullptr) < 0) return false;
        timeBase = st->time_base;
        startTime = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        packet = ff().av_packet_alloc();
        frame = ff().av_frame_alloc();
        return packet && frame;
    }

    // Every audio stream's rate and channel count lie within what real
    // recordings use; unknown values (0) pass until `known` is asked for.
    bool headerSane(bool known) const {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters* p = format->streams[i]->codecpar;
            if (p->codec_type != AVMEDIA_TYPE_AUDIO) continue;
            if ((p->sample_rate != 0 || known) && !saneRate(p->sample_rate)) return false;
            if ((p->ch_layout.nb_channels != 0 || known) && !saneChannels(p->ch_layout.nb_channels)) return false;
        }
        return true;
    }
};

AudioDecoder::AudioDecoder() = default;

AudioDecoder::~AudioDecoder() = default;

std::unique_ptr<AudioDecoder> AudioDecoder::open(const std::filesystem::path& file) {
    if (!AudioLibraries::ffmpeg()) return nullptr;
    std::unique_ptr<AudioDecoder> d(new AudioDecoder());
    d->m_file = file;
    d->m_source = std::make_unique<Source>();
    if (!d->m_source->open(file)) return nullptr;

    const AVStream* st = d->m_source->format->streams[d->m_source->stream];
    d->m_sampleRate = st->codecpar->sample_rate;
    d->m_channels = st->codecpar->ch_layout.nb_channels;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        d->m_duration = static_cast<double>(st->duration) * av_q2d(st->time_base);
    else if (d->m_source->format->duration != AV_NOPTS_VALUE)
        d->m_duration = static_cast<double>(d->m_source->format->duration) / AV_TIME_BASE;
    if (!(d->m_duration > 0) || !std::isfinite(d->m_duration)) return nullptr;
    // The header may promise more than the data holds: a first frame must decode.
    if (!d->decodeMore()) return nullptr;
    return d;
}

int64_t AudioDecoder::read(float* out, int64_t frames) {
    int64_t done = 0;
    while (done < frames) {
        const size_t available = (m_pending.size() - m_pendingAt) / static_cast<size_t>(m_channels);
        if (available == 0) {
            if (m_ended || !decodeMore()) break;
            continue;
        }
        const size_t n = std::min(available, static_cast<size_t>(frames - done));
        const size_t floats = n * static_cast<size_t>(m_channels);
        std::memcpy(out + done * m_channels, m_pending.data() + m_pendingAt, floats * sizeof(float));
        m_pendingAt += floats;
        done += static_cast<int64_t>(n);
        m_position += static_cast<int64_t>(n);
    }
    return done;
}

bool AudioDecoder::seek(int64_t frame) {
    frame = std::max<int64_t>(0, frame);
    if (frame == m_position) return true;
    Source& s = *m_source;
    const auto target = static_cast<int64_t>(std::llround(static_cast<double>(frame) / m_sampleRate / av_q2d(s.timeBase)));
    if (ff().av_seek_frame(s.format, s.stream, s.startTime + target, AVSEEK_FLAG_BACKWARD) >= 0) {
        ff().avcodec_flush_buffers(s.codec);
        s.inputEnded = false;
        s.badPackets = 0;
        m_pending.clear();
        m_pendingAt = 0;
        m_ended = false;
        m_seekTarget = frame;
        // Decoded up to the target, so that position() tells where it is.
        if (decodeMore()) return true;
        // Past the last frame: the end.
        m_seekTarget = -1;
        m_position = frame;
        return true;
    }
    // A file that cannot seek: read it again from the start when going
    // back, then decode up to the frame.
    if (frame < m_position) {
        auto again = std::make_unique<Source>();
        if (!again->open(m_file)) return false;
        m_source = std::move(again);
        m_pending.clear();
        m_pendingAt = 0;
        m_ended = false;
        m_position = 0;
    }
    std::vector<float> scratch(static_cast<size_t>(4096 * m_channels));
    while (m_position < frame) {
        const int64_t want = std::min<int64_t>(4096, frame - m_position);
        if (read(scratch.data(), want) < want) break;
    }
    return true;
}

bool AudioDecoder::decodeMore() {
    Source& s = *m_source;
    if (m_pendingAt == m_pending.size()) {
        m_pending.clear();
        m_pendingAt = 0;
    }
    const size_t before = m_pending.size();
    while (!m_ended) {
        const int received = ff().avcodec_receive_frame(s.codec, s.frame);
        if (received == 0) {
            const bool ok = convert(s.frame);
            ff().av_frame_unref(s.frame);
            if (!ok) m_ended = true;
            if (m_pending.size() > before) return true;
            continue;
        }
        if (received != AVERROR(EAGAIN) || s.inputEnded) {
            m_ended = true;  // the end, or the decoder gave up
            break;
        }
        if (ff().av_read_frame(s.format, s.packet) < 0) {
            s.inputEnded = true;
            ff().avcodec_send_packet(s.codec, nullptr);  // drains what the decoder holds
            continue;
        }
        if (s.packet->stream_index == s.stream) {
            const int sent = ff().avcodec_send_packet(s.codec, s.packet);
            // A damaged packet is skipped, as players do; a run of them ends the file.
            s.badPackets = sent < 0 && sent != AVERROR(EAGAIN) ? s.badPackets + 1 : 0;
            if (s.badPackets > kMaxBadPackets) m_ended = true;
        }
        ff().av_packet_unref(s.packet);
    }
    return m_pending.size() > before;
}

bool AudioDecoder::convert(const AVFrame* frame) {
    Source& s = *m_source;
    const int rate = frame->sample_rate;
    if (!saneRate(rate) || !saneChannels(frame->ch_layout.nb_channels) || frame->nb_samples <= 0) return false;
    if (!s.convert || s.convertRate != rate || s.convertFormat != frame->format ||
        ff().av_channel_layout_compare(&s.convertLayout, &frame->ch_layout) != 0) {
        if (s.convert) ff().swr_free(&s.convert);
        AVChannelLayout out{};
        ff().av_channel_layout_default(&out, m_channels);
        // (FFmpeg only reads the layouts it takes without const.)
        const int made = ff().swr_alloc_set_opts2(&s.convert, &out, AV_SAMPLE_FMT_FLT, m_sampleRate,
                                                  const_cast<AVChannelLayout*>(&frame->ch_layout),
                                                  static_cast<AVSampleFormat>(frame->format), rate, 0, nullptr);
        ff().av_channel_layout_uninit(&out);
        if (made < 0 || ff().swr_init(s.convert) < 0) return false;
        s.convertRate = rate;
        s.convertFormat = frame->format;
        ff().av_channel_layout_uninit(&s.convertLayout);
        if (ff().av_channel_layout_copy(&s.convertLayout, &frame->ch_layout) < 0) return false;
    }
    // Room for the frame at the output rate, and what the resampler held back.
    const int room = static_cast<int>(static_cast<int64_t>(frame->nb_samples) * m_sampleRate / rate + 256);
    const size_t at = m_pending.size();
    m_pending.resize(at + static_cast<size_t>(room) * static_cast<size_t>(m_channels));
    auto* out = reinterpret_cast<uint8_t*>(m_pending.data() + at);
    const int got = ff().swr_convert(s.convert, &out, room, const_cast<const uint8_t**>(frame->extended_data),
                                     frame->nb_samples);
    if (got < 0) {
        m_pending.resize(at);
        return false;
    }
    m_pending.resize(at + static_cast<size_t>(got) * static_cast<size_t>(m_channels));

    if (m_seekTarget >= 0) {
        // A frame after a seek: where it starts tells how much of it lies
        // before the target (a frame without a time counts as the target).
        const int64_t pts = frame->best_effort_timestamp;
        const int64_t start =
            pts == AV_NOPTS_VALUE
                ? m_seekTarget
                : static_cast<int64_t>(std::llround(static_cast<double>(pts - s.startTime) * av_q2d(s.timeBase) * m_sampleRate));
        const int64_t before = m_seekTarget - start;
        const int64_t drop = std::clamp<int64_t>(before, 0, got);
        std::memmove(m_pending.data() + at, m_pending.data() + at + drop * m_channels,
                     static_cast<size_t>((got - drop) * m_channels) * sizeof(float));
        m_pending.resize(at + static_cast<size_t>(got - drop) * static_cast<size_t>(m_channels));
        if (before <= got) {
            m_position = std::max(m_seekTarget, start);
            m_seekTarget = -1;
        }
    }
    return true;
}
