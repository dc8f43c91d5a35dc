#include "platform/heap_arenas.h"

// Any C library header names the library; this one costs nothing.
#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace varnholt {

bool use_one_heap_arena()
{
#if defined(__GLIBC__)
    return mallopt(M_ARENA_MAX, 1) == 1;
#else
    return false;
#endif
}

} // namespace varnholt
