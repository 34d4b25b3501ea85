// Journeys of the value-added books and of the search screen.
//
// (Their place: a value-added book from the home list's entry screen to a
// downloaded content and back through "我的增值"; the search in each mode.)

#include "tests/journeys/JourneyFixture.h"

namespace journeys {}  // namespace journeys
