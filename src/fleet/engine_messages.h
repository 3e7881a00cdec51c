#pragma once
// What the SimClient thread tells the traffic engine about the simulator: one EngineMessage per event,
// queued under the engine-message mutex and handled by the engine on its next tick.
#include <cstdint>
#include <mutex>
#include <vector>

#include "fleet/aircraft_records.h"

namespace orv {

enum EngineMessageKind : std::int32_t {
    kMsgLiveCreated = 0,    // value: the key; b: the object's height above ground, feet
    kMsgStaticCreated = 1,  // value: the key
    kMsgObjectRemoved = 2,
    kMsgNearGround = 3,    // value: SIM ON GROUND (0 or 1); a: ground altitude, b: height above ground, feet
    kMsgStaticCg = 4,      // a: static CG to ground, feet; b: static pitch, radians
    kMsgCreateFailed = 6,  // objectId 0; value: the key
};

struct EngineMessage {
    std::uint32_t objectId = 0;
    AircraftKey value = 0;    // the key for kinds 0, 1 and 6; the on-ground state for kind 3
    std::int32_t waited = 0;  // 0 when posted; the engine counts its passes in it once it keeps the message
    std::int32_t kind = 0;    // an EngineMessageKind
    double a = 0.0;
    double b = 0.0;
};

// Guards g_engineMessages. The engine may take g_simConnectMutex while it holds this one; nobody takes
// this one while holding g_simConnectMutex.
extern std::mutex g_engineMessageMutex;
// In the order posted.
extern std::vector<EngineMessage> g_engineMessages;

// Appends one message under the mutex (any thread).
void gf_postEngineMessage(const EngineMessage& message);

}  // namespace orv
