#include "platform/media/DriverMessages.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace DriverMessages {
namespace {

std::mutex g_mutex;
Sink g_sink;

void say(const std::string& text, bool error) {
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        sink = g_sink;
    }
    if (sink) sink(text, error);
}

// SDL_LogOutputFunction; the priority's values are SDL's (SDL_LOG_PRIORITY_ERROR is 5).
void sdlMessage(void*, int category, int priority, const char* message) {
    constexpr int kError = 5;
    say("SDL (" + std::to_string(category) + "): " + (message ? message : ""), priority >= kError);
}

// snd_lib_error_handler_t: ALSA's own format and arguments. What it reports
// while probing is no error of ours: a log line.
void alsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    char text[512] = "";
    if (fmt) {
        va_list args;
        va_start(args, fmt);
        std::vsnprintf(text, sizeof text, fmt, args);
        va_end(args);
    }
    std::string out = std::string("ALSA ") + (file ? file : "") + ":" + std::to_string(line) + " " +
                      (function ? function : "") + ": " + text;
    if (err != 0) out += std::string(" (") + std::strerror(err < 0 ? -err : err) + ")";
    say(out, false);
}

}  // namespace

void routeTo(Sink sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_sink = std::move(sink);
}

void quietSdl() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The library stays loaded: the window and the audio output open the same one.
        if (void* sdl = ::dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_LOCAL)) {
            using Output = void (*)(void*, int, int, const char*);
            using SetOutput = void (*)(Output, void*);
            if (auto set = reinterpret_cast<SetOutput>(::dlsym(sdl, "SDL_LogSetOutputFunction"))) set(sdlMessage, nullptr);
        }
    });
}

void quietAudioDrivers() {
    quietSdl();
    static std::once_flag once;
    std::call_once(once, [] {
        // The library stays loaded: SDL's audio driver opens the same one.
        if (void* alsa = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
            using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
            using SetHandler = int (*)(Handler);
            if (auto set = reinterpret_cast<SetHandler>(::dlsym(alsa, "snd_lib_error_set_handler"))) set(alsaMessage);
        }
    });
}

}  // namespace DriverMessages
