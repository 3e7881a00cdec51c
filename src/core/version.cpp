#include "core/version.h"

#include <fmt/format.h>

namespace orv {

const Version g_programVersion{VLMR_VERSION_MAJOR, VLMR_VERSION_MINOR, VLMR_VERSION_PATCH};

std::string Version::text() const {
    return fmt::format("{}.{}.{}", major, minor, patch);
}

}  // namespace orv
