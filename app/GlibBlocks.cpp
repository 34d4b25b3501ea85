// glib's slice allocator (pango's layouts, GObjects) keeps the blocks freed
// in slabs of its own, which malloc_trim cannot give back: a long list
// scrolled through and closed would keep its text layouts' memory. Told to
// take its blocks from malloc, glib lets closing the list give them back
// (Memory::releaseFreePages), as G_SLICE=always-malloc would.
//
// glib fixes the setting on its first allocation, which its own library
// initialiser already makes, so it is set by the program's pre-initialiser:
// those run before any library's. Compiled into every program that links
// the application (see CMakeLists.txt). G_SLICE in the environment still
// wins; glib 2.76 and later always use malloc.

#include <glib.h>

namespace {

void useMallocForGlibBlocks(int, char**, char**) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    g_slice_set_config(G_SLICE_CONFIG_ALWAYS_MALLOC, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
}

__attribute__((section(".preinit_array"), used)) void (*const preinit)(int, char**, char**) = useMallocForGlibBlocks;

}  // namespace
