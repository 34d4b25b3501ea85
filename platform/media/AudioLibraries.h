#pragma once
// FFmpeg's demuxers, decoders and sample converter (decoding) and SDL2's
// audio output, loaded the first time a sound is decoded or played rather
// than when the program starts: their libraries and everything they pull in
// (codecs, PulseAudio...) cost the start nothing. Each returns nullptr when
// its libraries cannot be loaded; audio is then unavailable and nothing else
// changes. Loading happens once, on whichever thread asks first; the tables
// stay valid until the process ends (a player's output thread may still be
// closing its device while the program exits).

#include <SDL.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

namespace AudioLibraries {

// Every FFmpeg function the decoder uses, from the libraries of the major
// versions these headers describe (their structures are read directly).
#define MOCHUAN_FFMPEG_FORMAT(X) \
    X(avformat_open_input) X(avformat_find_stream_info) X(av_find_best_stream) X(av_read_frame) \
    X(av_seek_frame) X(avformat_close_input) X(avformat_alloc_context) X(avio_alloc_context) X(avio_context_free)
#define MOCHUAN_FFMPEG_CODEC(X)                                                                                  \
    X(avcodec_find_decoder) X(avcodec_alloc_context3) X(avcodec_parameters_to_context) X(avcodec_open2)          \
    X(avcodec_send_packet) X(avcodec_receive_frame) X(avcodec_flush_buffers) X(avcodec_free_context)             \
    X(av_packet_alloc) X(av_packet_free) X(av_packet_unref)
#define MOCHUAN_FFMPEG_UTIL(X) \
    X(av_frame_alloc) X(av_frame_free) X(av_frame_unref) X(av_malloc) X(av_freep) X(av_dict_set) X(av_dict_free) X(av_log_set_level) \
    X(av_channel_layout_default) X(av_channel_layout_compare) X(av_channel_layout_copy) X(av_channel_layout_uninit)
#define MOCHUAN_FFMPEG_RESAMPLE(X) X(swr_alloc_set_opts2) X(swr_init) X(swr_convert) X(swr_free)

struct Ffmpeg {
#define MOCHUAN_FFMPEG_FIELD(name) decltype(&::name) name = nullptr;
    MOCHUAN_FFMPEG_FORMAT(MOCHUAN_FFMPEG_FIELD)
    MOCHUAN_FFMPEG_CODEC(MOCHUAN_FFMPEG_FIELD)
    MOCHUAN_FFMPEG_UTIL(MOCHUAN_FFMPEG_FIELD)
    MOCHUAN_FFMPEG_RESAMPLE(MOCHUAN_FFMPEG_FIELD)
#undef MOCHUAN_FFMPEG_FIELD
};
// Loaded with FFmpeg's own messages off: a file that is no audio is refused
// by the player, not reported on the terminal.
const Ffmpeg* ffmpeg();

#define MOCHUAN_SDL_AUDIO_FUNCTIONS(X)                                                                       \
    X(WasInit) X(InitSubSystem) X(OpenAudioDevice) X(PauseAudioDevice) X(CloseAudioDevice) X(QueueAudio) \
    X(GetQueuedAudioSize) X(ClearQueuedAudio) X(TLSCleanup)

struct SdlAudio {
#define MOCHUAN_SDL_AUDIO_FIELD(name) decltype(&::SDL_##name) name = nullptr;
    MOCHUAN_SDL_AUDIO_FUNCTIONS(MOCHUAN_SDL_AUDIO_FIELD)
#undef MOCHUAN_SDL_AUDIO_FIELD
};
const SdlAudio* sdl();

}  // namespace AudioLibraries
