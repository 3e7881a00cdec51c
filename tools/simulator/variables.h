#pragma once
// The simulation variables and units the stand-in simulator knows, and how one entry of a client's data
// definition is read from an object or written to it. Names and units are matched without regard to case;
// an indexed variable is written "NAME:index".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/simconnect/codec.h"
#include "platform/simconnect/simconnect.h"

namespace orv::simulator {

namespace sc = orv::platform::simconnect;

struct SimObject;
class World;

enum class UnitFamily { angle, length, speed, percent, time, count, text };

// The freezes of an AI object, as bits: what holds a value still between two sets.
inline constexpr unsigned kFreezeLatLon = 1;
inline constexpr unsigned kFreezeAltitude = 2;
inline constexpr unsigned kFreezeAttitude = 4;

struct Variable {
    std::string_view name;  // upper case
    UnitFamily family;
    std::string_view storedUnit;  // the unit the object holds the value in
    bool indexed;                 // takes ":1" to ":4"
    bool settable;
    double (*get)(const SimObject&, const World&, int index);
    void (*set)(SimObject&, double value, int index);
    std::string (*text)(const SimObject&);
    unsigned heldBy;  // the freeze that holds it still; 0: none
};

// One entry of a data definition as the simulator keeps it.
struct DefinedVariable {
    const Variable* variable = nullptr;
    int index = 0;
    sc::DataType type = sc::DataType::float64;
    double toClientUnit = 1.0;  // stored value x this = value in the client's unit
};

// A value to set, in the variable's stored unit.
struct SetValue {
    const Variable* variable = nullptr;
    int index = 0;
    double value = 0.0;
};

// Resolves one AddToDataDefinition: none when it can be defined, else why not.
sc::SimException defineVariable(std::string_view name, std::string_view unit, sc::DataType type,
                                DefinedVariable& out);

// The most bytes the entry takes in a data answer, and the bytes it takes in a set block (0: variable size).
std::size_t maxEncodedSize(const DefinedVariable& entry);
std::size_t fixedEncodedSize(const DefinedVariable& entry);

// Appends the entry's value for the object in the client's unit and type.
void encodeValue(const DefinedVariable& entry, const SimObject& object, const World& world,
                 sc::codec::DataWriter& out);
// Reads the entry's value from a set block into the stored unit; false when the block is too short or the
// entry is a text.
bool decodeValue(const DefinedVariable& entry, sc::DataReader& in, double& storedValue);

}  // namespace orv::simulator
