// The first line of the downloaded version file on arbitrary bytes: never a crash or a hang, and a digest
// is only ever taken as 64 hexadecimal digits.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/download/update_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    const orv::SiteVersion site = orv::gf_parseVersionFile(line);
    if (!site.installerSha256.empty()) {
        if (site.installerSha256.size() != 64) {
            std::abort();
        }
        for (const char c : site.installerSha256) {
            if (std::isxdigit(static_cast<unsigned char>(c)) == 0 ||
                std::isupper(static_cast<unsigned char>(c)) != 0) {
                std::abort();
            }
        }
    }
    return 0;
}
