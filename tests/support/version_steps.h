#pragma once
// Versions around the running one, for tests of the update bookkeeping.
#include "core/version.h"

namespace orv::test {

// A version below the running one that is still a version (not 0.0.0).
inline Version olderVersion() {
    Version v = g_programVersion;
    if (v.patch > 0) {
        --v.patch;
    } else if (v.minor > 0) {
        --v.minor;
        v.patch = 99;
    } else {
        --v.major;
        v.minor = 99;
    }
    return v;
}

}  // namespace orv::test
