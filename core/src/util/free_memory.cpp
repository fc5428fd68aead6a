#include "util/free_memory.hpp"

// Any standard header defines __GLIBC__ on glibc, before it is looked at.
#include <cstdlib>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace ostrelin {

void hand_back_free_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace ostrelin
