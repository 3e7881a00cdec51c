// RealTraffic's version reply on arbitrary bytes: never a crash and no error but the JSON library's; a
// reply that is read leaves an edition text that agrees with the time exchange.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/day_slot.h"
#include "core/panel_values.h"
#include "traffic/rt_link.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // As one receive hands it over: at most the buffer's size, up to the first NUL byte.
    std::string_view reply(reinterpret_cast<const char*>(data),
                           size < orv::kRtReceiveSize ? size : orv::kRtReceiveSize);
    reply = reply.substr(0, reply.find('\0'));
    orv::g_mainWindow.rtEditionText.clear();
    try {
        orv::lf_readRtVersionReply(reply);
    } catch (const nlohmann::json::exception&) {
        check(orv::g_mainWindow.rtEditionText.empty());
        return 0;
    }
    const std::string edition = orv::g_mainWindow.rtEditionText.get();
    if (reply.empty()) {
        check(edition.empty() && !orv::g_rtTimeExchange.load());
    } else {
        check(edition.starts_with(orv::g_rtTimeExchange.load() ? "RT prof edition: " : "RT stnd edition: "));
    }
    return 0;
}
