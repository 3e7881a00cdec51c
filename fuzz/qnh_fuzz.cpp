// The QNH datagram on arbitrary bytes: never a crash, and only a plausible QNH is ever stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "traffic/udp_readers.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool plausible(std::int32_t qnh) {
    return qnh >= 930 && qnh <= 1080;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static orv::WeatherReader reader;
    // The first byte chooses whether RealTraffic runs on this PC (every datagram processed) or not.
    const bool onThisPc = size > 0 && (data[0] & 1U) != 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    reader.handleBytes(size > 0 ? bytes.substr(1) : bytes, onThisPc);
    check(plausible(orv::g_qnh.load()));
    const std::int32_t last = reader.lastQnh.load();
    check(last == 0 || plausible(last));
    return 0;
}
