#include "platform/media/AudioDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/kit/RegularFile.h"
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
// Input the header may take (an MP4's sample tables, an MP3's tag), what
// finding the streams may read and the time it may look ahead, and what a
// seek may read.
constexpr int64_t kOpenBudget = int64_t{16} << 20;
constexpr int64_t kProbeBudget = int64_t{256} << 10;
constexpr const char* kProbeSize = "32768";
constexpr const char* kAnalyzeMicroseconds = "200000";
constexpr int64_t kSeekBudget = int64_t{16} << 20;
constexpr int kBufferSize = 32 * 1024;

bool saneRate(int rate) { return rate >= AudioDecoder::kMinSampleRate && rate <= AudioDecoder::kMaxSampleRate; }
bool saneChannels(int channels) { return channels >= 1 && channels <= AudioDecoder::kMaxChannels; }

// The lowest bit rate a stream of the codec can have: what an hour of the
// smallest frames it makes takes. PCM has exactly one; MPEG audio frames
// carry 8 kbit/s at least; an AAC frame of 1024 samples takes 4 bytes or
// more; other codecs 4 bytes per 4096 samples.
double lowestBitRate(const AVCodecParameters& p) {
    const double rate = p.sample_rate;
    const int channels = std::max(1, p.ch_layout.nb_channels);
    const int id = p.codec_id;
    if (id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT)
        return rate * channels * std::max(8, p.bits_per_coded_sample);
    if (id >= AV_CODEC_ID_ADPCM_IMA_QT && id < AV_CODEC_ID_AMR_NB) return rate * channels * 2;
    if (id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3) return 8000;
    if (id == AV_CODEC_ID_AAC || id == AV_CODEC_ID_AAC_LATM) return rate / 32;
    return std::max(64.0, rate / 128);
}

}  // namespace

// The file, opened once; every Source reads it through the same descriptor
// at its own offset.
struct AudioDecoder::File {
    int fd = -1;
    const std::atomic<bool>* interrupt = nullptr;

    ~File() {
        if (fd >= 0) ::close(fd);
    }
    // Its size now (it may still grow); -1 when unknown.
    int64_t size() const {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
    }
};

// The open file and its decoding state; replaced whole when the file has to
// be read again from the start.
struct AudioDecoder::Source {
    std::shared_ptr<File> file;
    AVIOContext* io = nullptr;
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

    // Reading: where the next read starts, what the current step may still
    // read, whether it ran out, all bytes read, and where the last decoded
    // frame left that count.
    int64_t offset = 0;
    int64_t budget = 0;
    int64_t readBudget = kReadBudget;  // for each packet
    bool budgetHit = false;  // in this step
    bool stopped = false;    // since the last seek: what reads as the end may not be
    int64_t totalRead = 0;
    int64_t readAtLastFrame = 0;
    // Byte offset of the stream's first packet (raw streams seek by bytes).
    int64_t firstPacketAt = -1;
    // MP3 or ADTS: no index, seeking goes by bytes.
    bool raw = false;

    ~Source() {
        if (convert) ff().swr_free(&convert);
        ff().av_channel_layout_uninit(&convertLayout);
        if (frame) ff().av_frame_free(&frame);
        if (packet) ff().av_packet_free(&packet);
        if (codec) ff().avcodec_free_context(&codec);
        if (format) ff().avformat_close_input(&format);
        if (io) {
            ff().av_freep(&io->buffer);
            ff().avio_context_free(&io);
        }
    }

    static int readPacket(void* opaque, uint8_t* buf, int size) {
        auto* s = static_cast<Source*>(opaque);
        if (s->file->interrupt && s->file->interrupt->load(std::memory_order_relaxed)) return AVERROR_EXIT;
        if (s->budget <= 0) {
            s->budgetHit = true;
            s->stopped = true;
            return AVERROR_EOF;
        }
        const auto want = static_cast<size_t>(std::min<int64_t>(size, s->budget));
        ssize_t got;
        do got = ::pread(s->file->fd, buf, want, s->offset);
        while (got < 0 && errno == EINTR);
        if (got < 0) return AVERROR(errno);
        if (got == 0) return AVERROR_EOF;
        s->offset += got;
        s->budget -= got;
        s->totalRead += got;
        return static_cast<int>(got);
    }

    static int64_t seekPacket(void* opaque, int64_t offset, int whence) {
        auto* s = static_cast<Source*>(opaque);
        whence &= ~AVSEEK_FORCE;
        if (whence == AVSEEK_SIZE) return s->file->size();
        int64_t to = offset;
        if (whence == SEEK_CUR) to = s->offset + offset;
        else if (whence == SEEK_END) to = s->file->size() + offset;
        else if (whence != SEEK_SET) return AVERROR(EINVAL);
        if (to < 0) return AVERROR(EINVAL);
        s->offset = to;
        return to;
    }

    // Opens the file: false when it is no audio we play.
    bool open(std::shared_ptr<File> f) {
        file = std::move(f);
        auto* buffer = static_cast<unsigned char*>(ff().av_malloc(kBufferSize));
        if (!buffer) return false;
        io = ff().avio_alloc_context(buffer, kBufferSize, 0, this, &Source::readPacket, nullptr, &Source::seekPacket);
        if (!io) {
            ff().av_freep(&buffer);
            return false;
        }
        format = ff().avformat_alloc_context();
        if (!format) return false;
        format->pb = io;
        AVDictionary* options = nullptr;
        ff().av_dict_set(&options, "format_whitelist", kFormats, 0);
        // FFmpeg reads the descriptor only: no name it finds is opened.
        ff().av_dict_set(&options, "protocol_whitelist", "none", 0);
        ff().av_dict_set(&options, "probesize", kProbeSize, 0);
        ff().av_dict_set(&options, "analyzeduration", kAnalyzeMicroseconds, 0);
        budget = kOpenBudget;
        const int opened = ff().avformat_open_input(&format, "", nullptr, &options);
        ff().av_dict_free(&options);
        if (opened < 0) {
            format = nullptr;  // freed by FFmpeg; the reader is ours
            return false;
        }
        // A header with an absurd rate or channel count is refused before
        // anything is decoded; only audio streams are read.
        if (!headerSane(false)) return false;
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (format->streams[i]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
                format->streams[i]->discard = AVDISCARD_ALL;
        budget = kProbeBudget;
        if (ff().avformat_find_stream_info(format, nullptr) < 0 || !headerSane(true)) return false;
        stream = ff().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (stream < 0) return false;
        for (unsigned i = 0; i < format->nb_streams; ++i)
            if (static_cast<int>(i) != stream) format->streams[i]->discard = AVDISCARD_ALL;
        const AVStream* st = format->streams[stream];
        const AVCodec* decoder = ff().avcodec_find_decoder(st->codecpar->codec_id);
        if (!decoder) return false;
        codec = ff().avcodec_alloc_context3(decoder);
        if (!codec || ff().avcodec_parameters_to_context(codec, st->codecpar) < 0) return false;
        codec->pkt_timebase = st->time_base;
        if (ff().avcodec_open2(codec, decoder, nullptr) < 0) return false;
        timeBase = st->time_base;
        startTime = st->start_time == AV_NOPTS_VALUE ? 0 : st->start_time;
        const std::string name = format->iformat->name;
        raw = name == "mp3" || name == "aac";
        // Frames found by a parser in a stream of bytes (MPEG audio in any
        // container but MP4's sample tables) take the small budget.
        const AVCodecID id = st->codecpar->codec_id;
        const bool mpegAudio = id == AV_CODEC_ID_MP1 || id == AV_CODEC_ID_MP2 || id == AV_CODEC_ID_MP3;
        readBudget = raw || (mpegAudio && name.rfind("mov", 0) != 0) ? kParsedReadBudget : kReadBudget;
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

    // The next packet of the file, reading at most readBudget for it.
    // Reading that ran out of budget inside a stretch holding no frame goes
    // on after it (the packet cut there is dropped), until kMaxJunk bytes
    // gave nothing; AVERROR_EOF at the end.
    int readPacketWithin() {
        for (;;) {
            budget = readBudget;
            budgetHit = false;
            const int got = ff().av_read_frame(format, packet);
            if (got >= 0) {
                if (!budgetHit) return got;
                ff().av_packet_unref(packet);
            } else if (!stopped) {
                return got;  // the end, an error, or the owner going
            }
            if (totalRead - readAtLastFrame > kMaxJunk || !resumeAfterBudget()) return AVERROR_EOF;
        }
    }

    // Reading stopped for the budget, not at the end: clear the reader's
    // end mark and go on from where it stopped (its parsers start afresh).
    bool resumeAfterBudget() {
        const int64_t size = file->size();
        if (size >= 0 && offset >= size) return false;
        io->eof_reached = 0;
        io->error = 0;
        stopped = false;
        return ff().av_seek_frame(format, -1, offset, AVSEEK_FLAG_BYTE) >= 0;
    }
};

AudioDecoder::AudioDecoder() = default;

AudioDecoder::~AudioDecoder() = default;

int AudioDecoder::openRegularFile(const std::filesystem::path& file) {
    return RegularFile::openForReading(file);
}

std::unique_ptr<AudioDecoder> AudioDecoder::open(const std::filesystem::path& file) {
    const int fd = openRegularFile(file);
    if (fd < 0) return nullptr;
    return open(fd);
}

std::unique_ptr<AudioDecoder> AudioDecoder::open(int fd, const std::atomic<bool>* interrupt) {
    auto handle = std::make_shared<File>();
    handle->fd = fd;
    handle->interrupt = interrupt;
    if (fd < 0 || !AudioLibraries::ffmpeg()) return nullptr;
    std::unique_ptr<AudioDecoder> d(new AudioDecoder());
    d->m_fileHandle = handle;
    d->m_source = std::make_unique<Source>();
    if (!d->m_source->open(handle)) return nullptr;

    const AVStream* st = d->m_source->format->streams[d->m_source->stream];
    d->m_sampleRate = st->codecpar->sample_rate;
    d->m_channels = st->codecpar->ch_layout.nb_channels;
    // The header may promise more than the data holds: a first frame must decode.
    if (!d->decodeMore()) return nullptr;
    d->m_duration = d->boundedDuration();
    if (!(d->m_duration > 0) || !std::isfinite(d->m_duration)) return nullptr;
    return d;
}

double AudioDecoder::boundedDuration() const {
    const Source& s = *m_source;
    const AVStream* st = s.format->streams[s.stream];
    double told = 0;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        told = static_cast<double>(st->duration) * av_q2d(st->time_base);
    else if (s.format->duration != AV_NOPTS_VALUE && s.format->duration > 0)
        told = static_cast<double>(s.format->duration) / AV_TIME_BASE;
    const int64_t size = m_fileHandle->size();
    if (size <= 0) return told;
    // What the file can hold at the codec's lowest bit rate.
    const double bits = static_cast<double>(size) * 8;
    const double most = bits / lowestBitRate(*st->codecpar);
    if (told > 0 && std::isfinite(told) && told <= most) return told;
    // The header's count is impossible: estimate from the size and the bit
    // rate of what was decoded (or the header's), never beyond `most`.
    for (const int64_t rate : {s.codec->bit_rate, st->codecpar->bit_rate, s.format->bit_rate})
        if (rate > 0 && bits / static_cast<double>(rate) <= most) return bits / static_cast<double>(rate);
    return most;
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
    s.io->eof_reached = 0;
    s.io->error = 0;
    s.budget = kSeekBudget;
    s.budgetHit = false;
    s.stopped = false;
    int sought = -1;
    if (s.raw) {
        // No index to seek by (and FFmpeg's own search would read every
        // byte up to the target): the place in proportion to the bytes.
        const int64_t size = m_fileHandle->size();
        const int64_t first = std::max<int64_t>(0, s.firstPacketAt);
        const double total = m_duration * m_sampleRate;
        if (size > first && total > 0) {
            const double share = std::clamp(static_cast<double>(frame) / total, 0.0, 1.0);
            const auto at = first + static_cast<int64_t>(share * static_cast<double>(size - first));
            sought = ff().av_seek_frame(s.format, -1, at, AVSEEK_FLAG_BYTE);
        }
    } else {
        const auto target =
            static_cast<int64_t>(std::llround(static_cast<double>(frame) / m_sampleRate / av_q2d(s.timeBase)));
        sought = ff().av_seek_frame(s.format, s.stream, s.startTime + target, AVSEEK_FLAG_BACKWARD);
    }
    if (sought >= 0 && !s.budgetHit) {
        ff().avcodec_flush_buffers(s.codec);
        s.inputEnded = false;
        s.badPackets = 0;
        s.readAtLastFrame = s.totalRead;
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
    if (frame < m_position || sought >= 0) {
        auto again = std::make_unique<Source>();
        if (!again->open(m_fileHandle)) return false;
        m_source = std::move(again);
        m_pending.clear();
        m_pendingAt = 0;
        m_ended = false;
        m_seekTarget = -1;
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
            s.readAtLastFrame = s.totalRead;
            if (!ok) m_ended = true;
            if (m_pending.size() > before) return true;
            continue;
        }
        if (received != AVERROR(EAGAIN) || s.inputEnded) {
            m_ended = true;  // the end, or the decoder gave up
            break;
        }
        const int got = s.readPacketWithin();
        if (got == AVERROR_EXIT) {
            m_ended = true;  // the owner is going
            break;
        }
        if (got < 0) {
            s.inputEnded = true;
            ff().avcodec_send_packet(s.codec, nullptr);  // drains what the decoder holds
            continue;
        }
        if (s.packet->stream_index == s.stream) {
            if (s.firstPacketAt < 0 && s.packet->pos >= 0) s.firstPacketAt = s.packet->pos;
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
        // before the target (a frame without a time, or any after a seek by
        // bytes, whose times go on from before it, counts as the target).
        const int64_t pts = frame->best_effort_timestamp;
        const int64_t start =
            pts == AV_NOPTS_VALUE || s.raw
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
