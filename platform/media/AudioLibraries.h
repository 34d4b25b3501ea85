#pragma once
// libsndfile (decoding) and SDL2's audio output, loaded the first time a
// sound is decoded or played rather than when the program starts: their
// libraries and everything they pull in (FLAC, Ogg, Opus, PulseAudio...)
// cost the start nothing. Main thread (the audio callback uses the functions
// resolved before). Each returns nullptr when its library cannot be loaded;
// audio is then unavailable and nothing else changes.

#include <SDL.h>
#include <sndfile.h>

namespace AudioLibraries {

struct SndFile {
    SNDFILE* (*open)(const char* path, int mode, SF_INFO* info);
    int (*close)(SNDFILE* file);
    sf_count_t (*readf_float)(SNDFILE* file, float* frames, sf_count_t count);
    sf_count_t (*seek)(SNDFILE* file, sf_count_t frame, int whence);
};
const SndFile* sndfile();

struct SdlAudio {
    Uint32 (*WasInit)(Uint32 flags);
    int (*InitSubSystem)(Uint32 flags);
    SDL_AudioDeviceID (*OpenAudioDevice)(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                         SDL_AudioSpec* obtained, int allowed_changes);
    void (*PauseAudioDevice)(SDL_AudioDeviceID device, int pause_on);
    void (*CloseAudioDevice)(SDL_AudioDeviceID device);
    int (*QueueAudio)(SDL_AudioDeviceID device, const void* data, Uint32 len);
    Uint32 (*GetQueuedAudioSize)(SDL_AudioDeviceID device);
    void (*ClearQueuedAudio)(SDL_AudioDeviceID device);
};
const SdlAudio* sdl();

}  // namespace AudioLibraries
