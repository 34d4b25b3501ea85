#pragma once
// Opening a shared library when it is first needed instead of linking it:
// resolve() opens the library and fills each function pointer with the
// symbol of its name. False when the library or one name is missing; the
// library then stays open (nothing half-loaded is unloaded under anyone).

#include <initializer_list>
#include <utility>

namespace LazyLibrary {

bool resolve(const char* library, std::initializer_list<std::pair<void**, const char*>> names);

// The slot of a function pointer, for resolve().
template <class F>
void** slot(F& function) {
    return reinterpret_cast<void**>(&function);
}

}  // namespace LazyLibrary
