/*
 * Loads SDL2's video functions on the first call, filling each SdlVideo field from the symbol of
 * its name with "SDL_" before it.
 */
#include "platform/render/SdlVideo.h"

#include <memory>

#include "platform/kit/LazyLibrary.h"

namespace render {

const SdlVideo* videoLibrary() {
    static const std::unique_ptr<SdlVideo> loaded = [] {
        auto t = std::make_unique<SdlVideo>();
#define MOCHUAN_SDL_NAME(name) {LazyLibrary::slot(t->name), "SDL_" #name},
        const bool ok = LazyLibrary::resolve("libSDL2-2.0.so.0", {MOCHUAN_SDL_VIDEO_FUNCTIONS(MOCHUAN_SDL_NAME)});
#undef MOCHUAN_SDL_NAME
        // The static is initialised once, so a failed resolve keeps nullptr for every later call.
        return ok ? std::move(t) : nullptr;
    }();
    return loaded.get();
}

}  // namespace render
