#include "platform/media/AudioLibraries.h"

#include <dlfcn.h>

#include <memory>

namespace AudioLibraries {

namespace {

// Resolves every name into the table; false when the library or one name is missing.
bool load(const char* library, std::initializer_list<std::pair<void**, const char*>> names) {
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    for (const auto& [slot, name] : names) {
        *slot = ::dlsym(handle, name);
        if (!*slot) return false;  // the handle stays open: a half-loaded library is not unloaded under anyone
    }
    return true;
}

template <class F>
void** slot(F& function) {
    return reinterpret_cast<void**>(&function);
}

}  // namespace

const SndFile* sndfile() {
    static const std::unique_ptr<SndFile> loaded = [] {
        auto t = std::make_unique<SndFile>();
        const bool ok = load("libsndfile.so.1",
                             {{slot(t->open), "sf_open"},
                              {slot(t->close), "sf_close"},
                              {slot(t->readf_float), "sf_readf_float"},
                              {slot(t->seek), "sf_seek"}});
        return ok ? std::move(t) : nullptr;
    }();
    return loaded.get();
}

const SdlAudio* sdl() {
    static const std::unique_ptr<SdlAudio> loaded = [] {
        auto t = std::make_unique<SdlAudio>();
        const bool ok = load("libSDL2-2.0.so.0",
                             {{slot(t->WasInit), "SDL_WasInit"},
                              {slot(t->InitSubSystem), "SDL_InitSubSystem"},
                              {slot(t->OpenAudioDevice), "SDL_OpenAudioDevice"},
                              {slot(t->LockAudioDevice), "SDL_LockAudioDevice"},
                              {slot(t->UnlockAudioDevice), "SDL_UnlockAudioDevice"},
                              {slot(t->PauseAudioDevice), "SDL_PauseAudioDevice"},
                              {slot(t->CloseAudioDevice), "SDL_CloseAudioDevice"}});
        return ok ? std::move(t) : nullptr;
    }();
    return loaded.get();
}

}  // namespace AudioLibraries
