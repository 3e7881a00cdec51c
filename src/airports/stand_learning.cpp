// Until stand learning is built, nothing is learned but the fact that a known stand was used by a typed
// aircraft.
#include "airports/stand_learning.h"

namespace orv {

// Will learn the option into the stand's list; for now only says whether there was something to learn.
bool lf_addRealOption(std::int32_t standNumber, const StaticAircraft& aircraft, bool /*inferred*/,
                      DaySlot /*arrival*/, bool /*soft*/) {
    return gf_standByNumber(standNumber) != nullptr && !aircraft.type.empty();
}

// Will learn a soft option for the stand the aircraft left.
void lf_learnDepartureStand(const LiveAircraft& /*aircraft*/, bool /*departing*/) {}

}  // namespace orv
