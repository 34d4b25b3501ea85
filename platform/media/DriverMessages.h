#pragma once
// The messages SDL and the sound drivers under it (ALSA) print on standard
// error by themselves: probing for a sound card on a machine without one
// fills the terminal. quietAudioDrivers() hands them to a sink of ours
// instead, the errors marked as such. It loads SDL and ALSA (when present),
// so it is called where a window with sound is about to open.

#include <functional>
#include <string>

namespace DriverMessages {

using Sink = std::function<void(const std::string& text, bool error)>;

// Sets the sink (called from any thread, one message at a time).
void routeTo(Sink sink);
// Takes SDL's log output and ALSA's error messages; idempotent.
void quietAudioDrivers();

}  // namespace DriverMessages
