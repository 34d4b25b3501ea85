#pragma once
// The messages SDL and the sound drivers under it (ALSA) print on standard
// error by themselves: probing for a sound card on a machine without one
// fills the terminal. quietAudioDrivers() hands them to a sink of ours
// instead, the errors marked as such. quietSdl() loads SDL, so it is called
// where a window is about to open; quietAudioDrivers() loads ALSA (when
// present) too, so it is called where SDL's audio is about to start.

#include <functional>
#include <string>

namespace DriverMessages {

using Sink = std::function<void(const std::string& text, bool error)>;

// Sets the sink (called from any thread, one message at a time).
void routeTo(Sink sink);
// Takes SDL's log output; idempotent.
void quietSdl();
// Takes SDL's log output and ALSA's error messages; idempotent.
void quietAudioDrivers();

}  // namespace DriverMessages
