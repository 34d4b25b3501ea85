/*
 * Builds the test sound files, all a 440 Hz sine at 0.3 of full scale. WAV and AIFF are assembled
 * byte by byte from header fields and one shared 16-bit sample generator, so a header can carry
 * any value. Compressed files go through an FFmpeg encoder and muxer: open the codec, write the
 * container header, send frames and drain packets, then flush and write the trailer.
 */
#include "tests/platform/AudioFiles.h"

#include <cmath>
#include <cstdint>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace audiofiles {

namespace {

// Frame 0 gives 0, and the peak is 0.3 of full scale.
double tone(int64_t frame, int rate) {
    return 0.3 * std::sin(2 * M_PI * 440.0 * static_cast<double>(frame) / rate);
}

// Writes the low `bytes` bytes, least significant first and higher bits dropped, so 0x1234 with 2
// bytes appends 0x34 0x12.
void putLE(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void putBE(std::string& out, uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The samples, interleaved, 16 bits each, in either byte order.
std::string samples(int rate, int channels, int frames, bool bigEndian) {
    std::string out;
    for (int f = 0; f < frames; ++f) {
        // A rate of zero or below falls back to 8000, so a header may claim 0 while samples are
        // still made. The int16 is cast to uint16 to keep its two's-complement bits, and the peak
        // is about 9830.
        const auto v = static_cast<uint16_t>(static_cast<int16_t>(std::lround(tone(f, rate > 0 ? rate : 8000) * 32767)));
        // Every channel gets the same value, and zero channels give no data.
        for (int c = 0; c < channels; ++c) bigEndian ? putBE(out, v, 2) : putLE(out, v, 2);
    }
    return out;
}

}  // namespace

std::string wav(int rate, int channels, int frames) {
    const std::string data = samples(rate, channels, frames, false);
    std::string out = "RIFF";
    // 36 counts "WAVE" (4), the fmt chunk with its header (8 + 16) and the data chunk header (8).
    putLE(out, static_cast<uint32_t>(36 + data.size()), 4);
    out += "WAVEfmt ";
    putLE(out, 16, 4);
    putLE(out, 1, 2);  // PCM
    putLE(out, static_cast<uint32_t>(channels), 2);
    putLE(out, static_cast<uint32_t>(rate), 4);
    // Byte rate: 8000 Hz mono gives 16000.
    putLE(out, static_cast<uint32_t>(rate) * 2u * static_cast<uint32_t>(channels), 4);
    putLE(out, static_cast<uint32_t>(2 * channels), 2);
    putLE(out, 16, 2);
    out += "data";
    putLE(out, static_cast<uint32_t>(data.size()), 4);
    return out + data;
}

std::string aiff(int rate, int channels, int frames) {
    const std::string data = samples(rate, channels, frames, true);
    std::string comm = "COMM";
    putBE(comm, 18, 4);
    putBE(comm, static_cast<uint64_t>(channels), 2);
    putBE(comm, static_cast<uint64_t>(frames), 4);
    putBE(comm, 16, 2);
    // The rate as an 80-bit extended float.
    if (rate > 0) {
        // The 80-bit float has exponent floor(log2 rate) biased by 16383 and an explicit integer
        // bit at mantissa bit 63. For 8000, the exponent is 12, giving 16395 and 8000 << 51.
        const int exponent = static_cast<int>(std::floor(std::log2(rate)));
        putBE(comm, static_cast<uint64_t>(16383 + exponent), 2);
        putBE(comm, static_cast<uint64_t>(rate) << (63 - exponent), 8);
    } else {
        putBE(comm, 0, 10);
    }
    std::string ssnd = "SSND";
    // The 8 counts the offset and block-size fields written next.
    putBE(ssnd, 8 + data.size(), 4);
    putBE(ssnd, 0, 8);  // offset and block size
    std::string out = "FORM";
    putBE(out, 4 + comm.size() + ssnd.size() + data.size(), 4);
    return out + "AIFF" + comm + ssnd + data;
}

bool encode(const std::filesystem::path& file, const char* format, const char* codecName, int rate, int channels,
            double seconds, const char* options) {
    const AVCodec* codec = avcodec_find_encoder_by_name(codecName);
    AVFormatContext* out = nullptr;
    if (!codec || avformat_alloc_output_context2(&out, nullptr, format, file.c_str()) < 0) return false;
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> outOwner(out, [](AVFormatContext* f) {
        if (f->pb) avio_closep(&f->pb);
        avformat_free_context(f);
    });
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    // The owner holds the variable's address because avcodec_free_context takes a pointer to the
    // pointer; the frame and packet owners work the same way.
    std::unique_ptr<AVCodecContext*, void (*)(AVCodecContext**)> ctxOwner(&ctx, avcodec_free_context);
    ctx->sample_rate = rate;
    av_channel_layout_default(&ctx->ch_layout, channels);
    // The encoder's first listed format is used, or S16 when it lists none.
    ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    ctx->bit_rate = 64000;
    ctx->time_base = AVRational{1, rate};
    if (out->oformat->flags & AVFMT_GLOBALHEADER) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVStream* stream = avformat_new_stream(out, nullptr);
    if (!stream || avcodec_open2(ctx, codec, nullptr) < 0 ||
        avcodec_parameters_from_context(stream->codecpar, ctx) < 0)
        return false;
    // The muxer may change the stream's time base in avformat_write_header, so drain rescales each
    // packet to it.
    stream->time_base = ctx->time_base;
    AVDictionary* muxerOptions = nullptr;
    // Options take the form key=value, with pairs split by ':'.
    if (options && av_dict_parse_string(&muxerOptions, options, "=", ":", 0) < 0) return false;
    const bool written = avio_open(&out->pb, file.c_str(), AVIO_FLAG_WRITE) >= 0 &&
                         avformat_write_header(out, &muxerOptions) >= 0;
    av_dict_free(&muxerOptions);
    if (!written) return false;

    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    std::unique_ptr<AVFrame*, void (*)(AVFrame**)> frameOwner(&frame, av_frame_free);
    std::unique_ptr<AVPacket*, void (*)(AVPacket**)> packetOwner(&packet, av_packet_free);
    // Pulls every packet the encoder has ready, stopping when it has none.
    auto drain = [&]() {
        while (avcodec_receive_packet(ctx, packet) == 0) {
            av_packet_rescale_ts(packet, ctx->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out, packet) < 0) return false;
        }
        return true;
    };
    const auto total = static_cast<int64_t>(seconds * rate);
    // Encoders that take any size report frame_size 0, and then 1024 is used.
    const int perFrame = ctx->frame_size > 0 ? ctx->frame_size : 1024;
    for (int64_t at = 0; at < total; at += perFrame) {
        frame->nb_samples = static_cast<int>(std::min<int64_t>(perFrame, total - at));
        // For 2 s at 44100 Hz with 1024-sample frames, the last frame holds 136 real samples and
        // 888 zeros.
        if (ctx->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE))
            frame->nb_samples = perFrame;  // the last frame padded with silence
        frame->format = ctx->sample_fmt;
        frame->sample_rate = rate;
        if (av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) < 0 || av_frame_get_buffer(frame, 0) < 0)
            return false;
        const bool planar = av_sample_fmt_is_planar(ctx->sample_fmt);
        const AVSampleFormat packed = av_get_packed_sample_fmt(ctx->sample_fmt);
        for (int i = 0; i < frame->nb_samples; ++i) {
            const double v = at + i < total ? tone(at + i, rate) : 0.0;
            for (int c = 0; c < channels; ++c) {
                // Planar formats keep one plane per channel, indexed by sample; packed formats
                // interleave channels in plane 0.
                const int index = planar ? i : i * channels + c;
                uint8_t* plane = frame->extended_data[planar ? c : 0];
                switch (packed) {
                case AV_SAMPLE_FMT_FLT: reinterpret_cast<float*>(plane)[index] = static_cast<float>(v); break;
                case AV_SAMPLE_FMT_S16: reinterpret_cast<int16_t*>(plane)[index] = static_cast<int16_t>(v * 32767); break;
                case AV_SAMPLE_FMT_S32: reinterpret_cast<int32_t*>(plane)[index] = static_cast<int32_t>(v * 2147483647.0); break;
                default: return false;
                }
            }
        }
        // pts counts samples, matching the 1/rate time base.
        frame->pts = at;
        if (avcodec_send_frame(ctx, frame) < 0 || !drain()) return false;
        // Unreferencing lets av_frame_get_buffer allocate fresh buffers on the next pass.
        av_frame_unref(frame);
    }
    // Sending nullptr makes the encoder flush its buffered samples before the trailer.
    if (avcodec_send_frame(ctx, nullptr) < 0 || !drain()) return false;
    return av_write_trailer(out) == 0;
}

}  // namespace audiofiles
