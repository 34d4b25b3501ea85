#pragma once
// Giving free heap memory back to the system. On its own glibc returns only
// the top of the heap, past its trim threshold; what a closed screen freed
// in the middle of the heap stays resident. The run loop therefore calls
// releaseFreePages() once the controllers that were popped or dismissed
// while handling a task have been released (RunLoop::releaseLater), so a
// large page or list gives its memory back when it closes.

#include <cstddef>
#include <functional>

namespace Memory {

// Asks the caches registered with addReleaser() to drop what they keep for
// screens no longer shown, then hands the heap's free pages back to the
// system (malloc_trim). Main thread.
void releaseFreePages();

// A cache's way of dropping what was kept for closed screens (the text
// layouts not drawn lately...), called by releaseFreePages() first.
void addReleaser(std::function<void()> releaser);

// How many times releaseFreePages() has run (tests).
std::size_t releasesSoFar();

}  // namespace Memory
