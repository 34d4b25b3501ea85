#pragma once
// SDL2's video and events for the desktop window, loaded when the first
// window opens rather than linked: SDL2 and everything it pulls in (X11,
// Wayland, PulseAudio, libsndfile...) cost a program that never opens a
// window (--screenshot, the tests of screens) nothing. Main thread.
// videoLibrary() returns nullptr when SDL2 cannot be loaded; no window can
// open then.

#include <SDL.h>

namespace render {

#define MOCHUAN_SDL_VIDEO_FUNCTIONS(X)                                                                          \
    X(WasInit) X(InitSubSystem) X(QuitSubSystem) X(GetError) X(SetHintWithPriority) X(GetDisplayDPI)            \
    X(GetDisplayUsableBounds) X(CreateWindow) X(DestroyWindow) X(GetWindowSurface) X(GetWindowID)               \
    X(UpdateWindowSurface) X(UpdateWindowSurfaceRects) X(CreateRGBSurfaceWithFormatFrom) X(FreeSurface) X(SetSurfaceBlendMode)              \
    X(UpperBlit) X(RegisterEvents) X(PushEvent) X(PollEvent) X(WaitEventTimeout) X(StartTextInput)              \
    X(StopTextInput) X(SetTextInputRect) X(HasClipboardText) X(GetClipboardText) X(free)

struct SdlVideo {
#define MOCHUAN_SDL_FIELD(name) decltype(&::SDL_##name) name = nullptr;
    MOCHUAN_SDL_VIDEO_FUNCTIONS(MOCHUAN_SDL_FIELD)
#undef MOCHUAN_SDL_FIELD
};

const SdlVideo* videoLibrary();

}  // namespace render
