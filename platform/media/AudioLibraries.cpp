/*
 * Loads the FFmpeg and SDL2 function tables on first use by resolving each named symbol from its
 * shared library, and keeps the result in a function-local static, so every later call returns the
 * same pointer. The FFmpeg libraries are resolved in the order util, resample, codec, format. The
 * first library that fails stops the rest and leaves nullptr for the life of the process.
 */
#include "platform/media/AudioLibraries.h"

#include <string>

#include "platform/kit/LazyLibrary.h"

namespace AudioLibraries {

using LazyLibrary::resolve;
using LazyLibrary::slot;

namespace {

// "libavformat.so.59" for major version 59.
std::string soname(const char* base, int major) {
    // The major version comes from the headers this was compiled against, so the library loaded is
    // the one whose structures match the ones read directly.
    return std::string(base) + ".so." + std::to_string(major);
}

}  // namespace

// The tables are made once and never freed: an output thread that outlives
// the last player may still use them while the program ends.
const Ffmpeg* ffmpeg() {
    static const Ffmpeg* const loaded = [] () -> const Ffmpeg* {
        auto* t = new Ffmpeg();
// Each X(name) becomes a {slot, symbol name} pair, so the resolve lists and the struct's fields
// come from one macro list.
#define MOCHUAN_FFMPEG_SLOT(name) {slot(t->name), #name},
        const bool ok =
            resolve(soname("libavutil", LIBAVUTIL_VERSION_MAJOR).c_str(), {MOCHUAN_FFMPEG_UTIL(MOCHUAN_FFMPEG_SLOT)}) &&
            resolve(soname("libswresample", LIBSWRESAMPLE_VERSION_MAJOR).c_str(),
                    {MOCHUAN_FFMPEG_RESAMPLE(MOCHUAN_FFMPEG_SLOT)}) &&
            resolve(soname("libavcodec", LIBAVCODEC_VERSION_MAJOR).c_str(), {MOCHUAN_FFMPEG_CODEC(MOCHUAN_FFMPEG_SLOT)}) &&
            resolve(soname("libavformat", LIBAVFORMAT_VERSION_MAJOR).c_str(),
                    {MOCHUAN_FFMPEG_FORMAT(MOCHUAN_FFMPEG_SLOT)});
#undef MOCHUAN_FFMPEG_SLOT
        if (!ok) {
            delete t;
            return nullptr;
        }
        // Messages are silenced only after all four libraries have resolved, because
        // av_log_set_level is itself one of the resolved slots.
        t->av_log_set_level(AV_LOG_QUIET);
        return t;
    }();
    return loaded;
}

const SdlAudio* sdl() {
    static const SdlAudio* const loaded = [] () -> const SdlAudio* {
        auto* t = new SdlAudio();
// SDL's exported names carry the SDL_ prefix that the struct's fields leave out.
#define MOCHUAN_SDL_AUDIO_SLOT(name) {slot(t->name), "SDL_" #name},
        const bool ok = resolve("libSDL2-2.0.so.0", {MOCHUAN_SDL_AUDIO_FUNCTIONS(MOCHUAN_SDL_AUDIO_SLOT)});
#undef MOCHUAN_SDL_AUDIO_SLOT
        if (!ok) {
            delete t;
            return nullptr;
        }
        return t;
    }();
    return loaded;
}

}  // namespace AudioLibraries
