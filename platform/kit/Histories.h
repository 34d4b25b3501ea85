#pragma once
// Whether alerts, toasts and progress overlays are kept in their histories
// (Modals::alertHistory, Toast::history, ProgressOverlay::history) as they
// are shown. Off by default: a running application would keep every one it
// ever showed; the tests turn it on. Overlays are counted either way.

#include <cstddef>

namespace Kit {

void setKeepsHistories(bool keep);
bool keepsHistories();

// Progress overlays shown since the overlay history was last cleared
// (Kit::reset), kept in the history or not.
std::size_t overlaysShownSoFar();

}  // namespace Kit
