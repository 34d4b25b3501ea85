#include "platform/media/AudioLibraries.h"

#include <memory>

#include "platform/kit/LazyLibrary.h"

namespace AudioLibraries {

using LazyLibrary::resolve;
using LazyLibrary::slot;

const SndFile* sndfile() {
    static const std::unique_ptr<SndFile> loaded = [] {
        auto t = std::make_unique<SndFile>();
        const bool ok = resolve("libsndfile.so.1",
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
        const bool ok = resolve("libSDL2-2.0.so.0",
                             {{slot(t->WasInit), "SDL_WasInit"},
                              {slot(t->InitSubSystem), "SDL_InitSubSystem"},
                              {slot(t->OpenAudioDevice), "SDL_OpenAudioDevice"},
                              {slot(t->PauseAudioDevice), "SDL_PauseAudioDevice"},
                              {slot(t->CloseAudioDevice), "SDL_CloseAudioDevice"},
                              {slot(t->QueueAudio), "SDL_QueueAudio"},
                              {slot(t->GetQueuedAudioSize), "SDL_GetQueuedAudioSize"},
                              {slot(t->ClearQueuedAudio), "SDL_ClearQueuedAudio"}});
        return ok ? std::move(t) : nullptr;
    }();
    return loaded.get();
}

}  // namespace AudioLibraries
