/*
 * Holds the table of simulation variables and converts their values between the units the objects
 * store and those a client asks for. defineVariable checks a client's name, unit and data type and
 * turns them into a DefinedVariable with a ready conversion factor. encodeValue multiplies by that
 * factor on the way out, and decodeValue divides by it on the way in. The size functions let
 * callers check a whole definition or data block beforehand. Texts take a separate path without
 * unit or factor.
 */
#include "simulator/variables.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "simulator/world.h"

namespace orv::simulator {

namespace {

// Units convert only within their family, by way of its base unit: radian, meter, meters per
// second, percent, second or a plain count.
struct Unit {
    std::string_view name;  // lower case
    UnitFamily family;
    double toBase;  // one of this unit in the family's base unit
};

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kFoot = 0.3048;
// A nautical mile of 1852 meters in an hour of 3600 seconds, about 0.514 meters per second.
constexpr double kKnot = 1852.0 / 3600.0;

// Names must be in lower case, as lf_findUnit lowers only the name it is given. Singular and
// plural are separate rows, and a factor must never be 0, since factors are divided by.
constexpr std::array kUnits{
    Unit{"degree", UnitFamily::angle, kDegree},
    Unit{"degrees", UnitFamily::angle, kDegree},
    Unit{"radian", UnitFamily::angle, 1.0},
    Unit{"radians", UnitFamily::angle, 1.0},
    Unit{"foot", UnitFamily::length, kFoot},
    Unit{"feet", UnitFamily::length, kFoot},
    Unit{"meter", UnitFamily::length, 1.0},
    Unit{"meters", UnitFamily::length, 1.0},
    Unit{"knot", UnitFamily::speed, kKnot},
    Unit{"knots", UnitFamily::speed, kKnot},
    Unit{"feet per second", UnitFamily::speed, kFoot},
    Unit{"feet per minute", UnitFamily::speed, kFoot / 60.0},
    Unit{"meters per second", UnitFamily::speed, 1.0},
    Unit{"percent", UnitFamily::percent, 1.0},
    Unit{"percent over 100", UnitFamily::percent, 100.0},
    Unit{"second", UnitFamily::time, 1.0},
    Unit{"seconds", UnitFamily::time, 1.0},
    Unit{"number", UnitFamily::count, 1.0},
    Unit{"bool", UnitFamily::count, 1.0},
    Unit{"mask", UnitFamily::count, 1.0},
    Unit{"enum", UnitFamily::count, 1.0},
};

// Ignores case but nothing else: extra blanks or an abbreviation give null. The pointer leads into
// the constant table and stays valid.
const Unit* lf_findUnit(std::string_view name) {
    const std::string lower = lowerAscii(name);
    for (const auto& unit : kUnits) {
        if (unit.name == lower) {
            return &unit;
        }
    }
    return nullptr;
}

// Fills the number getter of the text variables; encodeValue never calls it for them.
double lf_noValue(const SimObject&, const World&, int) {
    return 0.0;
}
// Counterpart for variables that are numbers, whose text is never asked for.
std::string lf_noText(const SimObject&) {
    return {};
}

// A value the object holds as it is.
template <double SimObject::*Field>
double lf_get(const SimObject& o, const World&, int) {
    return o.*Field;
}
// Writes the value unchanged, so it must already be in the field's stored unit; decodeValue sees
// to that.
template <double SimObject::*Field>
void lf_set(SimObject& o, double value, int) {
    o.*Field = value;
}

// Names must be in upper case to be found. The stored unit has to be one of kUnits and of the
// row's own family, because defineVariable uses it without a check. The two flags say whether the
// name takes an index and whether a client may set the variable; a row that is not settable has a
// null setter, so the flag must be tested before the setter is used. DefinedVariable keeps
// pointers to these rows.
const std::array kVariables{
    Variable{"PLANE LATITUDE", UnitFamily::angle, "degree", false, true, lf_get<&SimObject::latitudeDeg>,
             lf_set<&SimObject::latitudeDeg>, lf_noText, kFreezeLatLon},
    Variable{"PLANE LONGITUDE", UnitFamily::angle, "degree", false, true, lf_get<&SimObject::longitudeDeg>,
             lf_set<&SimObject::longitudeDeg>, lf_noText, kFreezeLatLon},
    Variable{"PLANE PITCH DEGREES", UnitFamily::angle, "radian", false, true, lf_get<&SimObject::pitchRad>,
             lf_set<&SimObject::pitchRad>, lf_noText, kFreezeAttitude},
    Variable{"PLANE BANK DEGREES", UnitFamily::angle, "radian", false, true, lf_get<&SimObject::bankRad>,
             lf_set<&SimObject::bankRad>, lf_noText, kFreezeAttitude},
    Variable{"PLANE HEADING DEGREES TRUE", UnitFamily::angle, "radian", false, true,
             lf_get<&SimObject::headingRad>, lf_set<&SimObject::headingRad>, lf_noText, kFreezeAttitude},
    Variable{"PLANE ALTITUDE", UnitFamily::length, "feet", false, true, lf_get<&SimObject::altitudeFt>,
             lf_set<&SimObject::altitudeFt>, lf_noText, kFreezeAltitude},
    Variable{"VERTICAL SPEED", UnitFamily::speed, "feet per second", false, true,
             lf_get<&SimObject::verticalSpeedFps>, lf_set<&SimObject::verticalSpeedFps>, lf_noText, 0},
    Variable{"AIRSPEED TRUE", UnitFamily::speed, "knots", false, true, lf_get<&SimObject::trueAirspeedKt>,
             lf_set<&SimObject::trueAirspeedKt>, lf_noText, 0},
    Variable{"SPOILERS HANDLE POSITION", UnitFamily::percent, "percent", false, true,
             lf_get<&SimObject::spoilersPercent>, lf_set<&SimObject::spoilersPercent>, lf_noText, 0},
    Variable{"GENERAL ENG THROTTLE LEVER POSITION", UnitFamily::percent, "percent", true, true,
             [](const SimObject& o, const World&, int index) {
                 // Clients count engines from 1, the array from 0. defineVariable admits only 1 to
                 // 4, so the place is always 0 to 3.
                 return o.throttlePercent[static_cast<std::size_t>(index - 1)];
             },
             [](SimObject& o, double value, int index) {
                 o.throttlePercent[static_cast<std::size_t>(index - 1)] = value;
             },
             lf_noText, 0},
    Variable{"GROUND VELOCITY", UnitFamily::speed, "knots", false, false,
             [](const SimObject& o, const World&, int) { return o.trueAirspeedKt; }, nullptr, lf_noText, 0},
    Variable{"PLANE ALT ABOVE GROUND", UnitFamily::length, "feet", false, false,
             [](const SimObject& o, const World& w, int) { return w.altitudeAboveGroundFt(o); }, nullptr,
             lf_noText, 0},
    Variable{"GROUND ALTITUDE", UnitFamily::length, "feet", false, false,
             [](const SimObject&, const World& w, int) { return w.groundAltitudeFt(); }, nullptr, lf_noText,
             0},
    Variable{"SIM ON GROUND", UnitFamily::count, "bool", false, false,
             [](const SimObject& o, const World& w, int) { return w.onGround(o) ? 1.0 : 0.0; }, nullptr,
             lf_noText, 0},
    Variable{"STATIC CG TO GROUND", UnitFamily::length, "feet", false, false,
             [](const SimObject& o, const World&, int) { return o.staticCgToGroundFt; }, nullptr, lf_noText,
             0},
    Variable{"STATIC PITCH", UnitFamily::angle, "radian", false, false,
             [](const SimObject& o, const World&, int) { return o.staticPitchRad; }, nullptr, lf_noText, 0},
    Variable{"ZULU TIME", UnitFamily::time, "seconds", false, false,
             [](const SimObject&, const World& w, int) { return w.zulu().secondsOfDay; }, nullptr, lf_noText,
             0},
    Variable{"ZULU DAY OF YEAR", UnitFamily::count, "number", false, false,
             [](const SimObject&, const World& w, int) { return static_cast<double>(w.zulu().dayOfYear); },
             nullptr, lf_noText, 0},
    Variable{"ZULU YEAR", UnitFamily::count, "number", false, false,
             [](const SimObject&, const World& w, int) { return static_cast<double>(w.zulu().year); },
             nullptr, lf_noText, 0},
    Variable{"LIGHT STATES", UnitFamily::count, "mask", false, false,
             [](const SimObject& o, const World&, int) { return static_cast<double>(o.lights); }, nullptr,
             lf_noText, 0},
    Variable{"LIGHT ON STATES", UnitFamily::count, "mask", false, false,
             [](const SimObject& o, const World&, int) { return static_cast<double>(o.lights); }, nullptr,
             lf_noText, 0},
    Variable{"ATC ID", UnitFamily::text, "", false, false, lf_noValue, nullptr,
             [](const SimObject& o) { return o.atcId; }, 0},
    Variable{"TITLE", UnitFamily::text, "", false, false, lf_noValue, nullptr,
             [](const SimObject& o) { return o.title; }, 0},
    Variable{"ATC MODEL", UnitFamily::text, "", false, false, lf_noValue, nullptr,
             [](const SimObject& o) { return o.atcModel; }, 0},
};

bool lf_isText(sc::DataType type) {
    return type == sc::DataType::string32 || type == sc::DataType::stringV;
}

// The type may come from a client as a bare number. One that is no enumerator matches no case and
// falls through to false.
bool lf_isKnownType(sc::DataType type) {
    switch (type) {
        case sc::DataType::int32:
        case sc::DataType::int64:
        case sc::DataType::float32:
        case sc::DataType::float64:
        case sc::DataType::string32:
        case sc::DataType::stringV:
            return true;
    }
    return false;
}

template <class Int>
Int lf_toInteger(double value) {
    // Integers take the whole part; what does not fit an integer becomes 0 rather than undefined.
    const double whole = std::trunc(value);
    // The upper bound is the negated minimum, a power of two that a double holds exactly; the
    // largest int64 would be rounded up to it. For int32, 2147483647.9 gives 2147483647, while
    // 2147483648 gives 0. NaN and infinity fail the first test.
    if (!std::isfinite(whole) || whole < static_cast<double>(std::numeric_limits<Int>::min()) ||
        whole >= -static_cast<double>(std::numeric_limits<Int>::min())) {
        return 0;
    }
    return static_cast<Int>(whole);
}

}  // namespace

// Checks run in the order name, index, data type, unit, and the first failure decides the
// exception. On success the entry points into kVariables and carries the factor to the client's
// unit.
sc::SimException defineVariable(std::string_view name, std::string_view unit, sc::DataType type,
                                DefinedVariable& out) {
    // Clears whatever the caller passed in, so a refusal over name or data type leaves an empty
    // entry.
    out = DefinedVariable{};
    std::string upper = upperAscii(name);
    int index = 0;
    // An optional index follows a colon, as in "GENERAL ENG THROTTLE LEVER POSITION:2". It is cut
    // off before the table is searched.
    if (const auto colon = upper.find(':'); colon != std::string::npos) {
        const char* first = upper.data() + colon + 1;
        const char* last = upper.data() + upper.size();
        const auto [end, error] = std::from_chars(first, last, index);
        // The whole rest must be a number from 1 to 4: a bare colon, ":2x" and ":0" are all
        // refused.
        if (error != std::errc{} || end != last || index < 1 || index > 4) {
            return sc::SimException::unknownVariable;
        }
        upper.resize(colon);
    }
    const Variable* variable = nullptr;
    for (const auto& candidate : kVariables) {
        if (candidate.name == upper) {
            variable = &candidate;
        }
    }
    // An index of 0 means none was given. The throttle without an index is therefore refused, and
    // so is "PLANE LATITUDE:1".
    if (variable == nullptr || variable->indexed != (index != 0)) {
        return sc::SimException::unknownVariable;
    }
    // Text variables need a text type and numbers a number type; nothing is converted between the
    // two.
    if (!lf_isKnownType(type) || lf_isText(type) != (variable->family == UnitFamily::text)) {
        return sc::SimException::dataTypeMismatch;
    }
    out.variable = variable;
    out.index = index;
    out.type = type;
    if (variable->family == UnitFamily::text) {
        // Texts have no unit.
        return unit.empty() ? sc::SimException::none : sc::SimException::unknownUnit;
    }
    const Unit* wanted = lf_findUnit(unit);
    const Unit* stored = lf_findUnit(variable->storedUnit);
    if (wanted == nullptr || wanted->family != variable->family) {
        out = DefinedVariable{};
        return sc::SimException::unknownUnit;
    }
    // With altitude stored in feet and meters wanted, the factor is 0.3048 / 1 = 0.3048, so 1000
    // feet become 304.8. Percent to percent over 100 gives 1 / 100 = 0.01, so 50 becomes 0.5.
    out.toClientUnit = stored->toBase / wanted->toBase;
    return sc::SimException::none;
}

// The upper limit used to keep every answer within one frame. Only stringV varies in length, so it
// counts with the longest text and one byte more.
std::size_t maxEncodedSize(const DefinedVariable& entry) {
    return entry.type == sc::DataType::stringV ? sc::kMaxTextSize + 1 : fixedEncodedSize(entry);
}

// Bytes a value takes whatever its content. A stringV has no fixed size and counts 0, which is why
// limits are computed with maxEncodedSize instead.
std::size_t fixedEncodedSize(const DefinedVariable& entry) {
    switch (entry.type) {
        case sc::DataType::int32:
        case sc::DataType::float32:
            return 4;
        case sc::DataType::int64:
        case sc::DataType::float64:
            return 8;
        case sc::DataType::string32:
            return 32;
        case sc::DataType::stringV:
            return 0;
    }
    return 0;
}

// Appends one value in the entry's data type. The entry must come from a successful
// defineVariable, as its variable pointer is used unchecked.
void encodeValue(const DefinedVariable& entry, const SimObject& object, const World& world,
                 sc::codec::DataWriter& out) {
    if (entry.variable->family == UnitFamily::text) {
        const std::string text = entry.variable->text(object);
        if (entry.type == sc::DataType::string32) {
            out.string32(text);
        } else {
            out.stringV(text);
        }
        return;
    }
    // The getter yields the stored unit, and conversion comes before any rounding: 1000.9 feet
    // asked for as int32 meters is 305.07 and goes out as 305.
    const double value = entry.variable->get(object, world, entry.index) * entry.toClientUnit;
    switch (entry.type) {
        case sc::DataType::int32:
            out.int32(lf_toInteger<std::int32_t>(value));
            break;
        case sc::DataType::int64:
            out.int64(lf_toInteger<std::int64_t>(value));
            break;
        case sc::DataType::float32:
            out.float32(static_cast<float>(value));
            break;
        // Only float64 is left here, since defineVariable allows no text type for a number.
        default:
            out.float64(value);
            break;
    }
}

// Reads one number in the entry's data type and converts it to the stored unit. It returns false
// when the reader has no value to give or the type is a text, and storedValue then keeps what the
// caller put there.
bool decodeValue(const DefinedVariable& entry, sc::DataReader& in, double& storedValue) {
    double value = 0.0;
    switch (entry.type) {
        case sc::DataType::int32: {
            const auto read = in.int32();
            if (!read) {
                return false;
            }
            value = static_cast<double>(*read);
            break;
        }
        case sc::DataType::int64: {
            const auto read = in.int64();
            if (!read) {
                return false;
            }
            value = static_cast<double>(*read);
            break;
        }
        case sc::DataType::float32: {
            const auto read = in.float32();
            if (!read) {
                return false;
            }
            value = static_cast<double>(*read);
            break;
        }
        case sc::DataType::float64: {
            const auto read = in.float64();
            if (!read) {
                return false;
            }
            value = *read;
            break;
        }
        default:
            return false;
    }
    // Reverses encodeValue: 304.8 meters divided by 0.3048 are 1000 feet again. The factor is
    // never 0, because all units in the table have a positive one.
    storedValue = value / entry.toClientUnit;
    return true;
}

}  // namespace orv::simulator
