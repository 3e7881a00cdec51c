// Airport files on arbitrary bytes: the reader of stands ends with its own error or reads the stands, the
// learned file's merge lays any document over them, and neither crashes nor leaves a stand whose options
// are not numbered 1, 2, 3, ... in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "airports/airport_file.h"
#include "airports/learned_file.h"
#include "airports/services.h"
#include "core/errors.h"

namespace {

void lf_checkNumbered(const std::vector<orv::Stand>& stands) {
    for (const orv::Stand& stand : stands) {
        for (std::size_t i = 0; i < stand.options.size(); ++i) {
            if (stand.options[i].ordinal != static_cast<std::int32_t>(i + 1)) {
                std::abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    pugi::xml_document doc;
    if (!doc.load_buffer(data, size)) {
        return 0;
    }
    std::vector<orv::Stand> stands;
    try {
        orv::lf_readParkPositions(doc, stands);
    } catch (const orv::UserErrorException&) {
    }
    lf_checkNumbered(stands);
    static_cast<void>(orv::lf_readIntParameter(doc, "altitude"));
    static_cast<void>(orv::lf_readBoolParameter(doc, "handmade"));
    static_cast<void>(orv::lf_readStringParameter(doc, "publisher"));

    // The same document as the learned file of the stands just read.
    orv::g_stands = stands;
    orv::ParkAirportInfo info;
    orv::lf_applyLearnedDocument(doc, "fuzz.xml", info);
    lf_checkNumbered(orv::g_stands);
    orv::gf_resetAirports();
    return 0;
}
