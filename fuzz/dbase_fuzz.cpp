// The downloaded aircraft data base on arbitrary bytes: the reader ends with one of its own errors or fills
// its tables, never with a crash, a stray exception or a span that is no length; the scramble's decoders
// refuse what they cannot take and keep their lengths.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

#include <pugixml.hpp>

#include "core/errors.h"
#include "liveries/scrambled_codes.h"
#include "liveries/services.h"

namespace {

bool lf_isLength(double nm) {
    return std::isfinite(nm) && nm >= 0.0;
}

template <class Decode>
void lf_decode(std::string_view text, Decode decode, std::size_t longest) {
    try {
        if (decode(text).size() > longest) {
            std::abort();
        }
    } catch (const std::logic_error&) {
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string_view head = text.substr(0, 32);
    lf_decode(head, orv::gf_decryptAirline, 3);
    lf_decode(head, orv::gf_decryptTypeCode, 4);
    try {
        if (orv::gf_decryptRegcode(head).size() != head.size()) {
            std::abort();
        }
    } catch (const std::logic_error&) {
    }

    pugi::xml_document doc;
    if (!doc.load_buffer(data, size)) {
        return 0;
    }
    try {
        orv::gf_readDbaseDocument(doc, "fuzz.xml");
    } catch (const orv::UserErrorException&) {
    } catch (const orv::SysErrorException&) {
    }
    if (!lf_isLength(orv::g_maxHalfWingspanNm)) {
        std::abort();
    }
    for (const double mean : orv::g_categoryMeanHalfWingspan) {
        if (!lf_isLength(mean)) {
            std::abort();
        }
    }
    for (const auto& [type, halfNm] : orv::g_halfWingspans) {
        if (!lf_isLength(halfNm) || halfNm > orv::g_maxHalfWingspanNm) {
            std::abort();
        }
    }
    return 0;
}
