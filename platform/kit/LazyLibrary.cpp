/*
 * RTLD_NOW binds the library's symbols at open; RTLD_LOCAL keeps them out of other libraries'
 * lookups.
 */
#include "platform/kit/LazyLibrary.h"

#include <dlfcn.h>

namespace LazyLibrary {

bool resolve(const char* library, std::initializer_list<std::pair<void**, const char*>> names) {
    void* handle = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    for (const auto& [slot, name] : names) {
        *slot = ::dlsym(handle, name);
        // Slots filled before a missing name keep their pointers.
        if (!*slot) return false;
    }
    return true;
}

}  // namespace LazyLibrary
