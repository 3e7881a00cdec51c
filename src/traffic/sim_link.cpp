/*
 * Sends the program's queued commands to the simulator and holds what is shared about the
 * connection: the handle, the user aircraft's latest data block and the failure state.
 * lf_defineSimData must run on a fresh connection first, because the later calls refer to the ids
 * it registers. After that each frame's flush empties the queues under g_simConnectMutex, collects
 * what went wrong and reports it once the mutex is free. Failed creations, removals and
 * user-aircraft requests add to one count, and at its limit the layer drops its queues and asks
 * for a restart.
 */
#include "traffic/sim_link.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "core/day_slot.h"
#include "core/log.h"
#include "core/log_throttle.h"
#include "core/settings.h"
#include "core/shell.h"

namespace orv {

namespace sc = platform::simconnect;

sc::Handle g_hSimConnect = nullptr;
std::vector<PendingCreate> g_pendingCreates;
std::vector<std::uint32_t> g_justAddedIds;
// The starting value 2 makes 3 the lowest object id that the flush will move or remove, until the
// real id of the user aircraft is stored.
std::atomic<std::uint32_t> g_userObjectId{2};
std::atomic<bool> g_simConnectFailed{false};
std::atomic<std::int32_t> g_simRequestFailures{0};
std::atomic<std::int32_t> g_p3dMajor{5};

namespace {

// Reserved up front so that ordinary frames push without reallocating while the mutex is held; it
// is no limit, the vectors still grow past it.
constexpr std::size_t kQueueReserve = 256;
// Compared with a running total, not with failures in a row: a successful request does not lower
// the count.
constexpr std::int32_t kFailuresForRestart = 3;
constexpr int kRestartSeconds = 10;

// Guards g_simUserAircraft only; taken alone.
std::mutex g_simUserMutex;
UserAircraftData g_simUserAircraft;

// Pairs an id chosen by the program with the simulator's own name for the event. The names are
// string literals, so the views stay valid for the whole run.
struct NamedId {
    std::uint32_t id;
    std::string_view name;
};

// The table order is the order of subscription, which is not the order of the ids: Frame has id
// 204 but comes last.
constexpr std::array<NamedId, 6> kSystemEvents{{
    {kEventSim, "Sim"},
    {kEventObjectAdded, "ObjectAdded"},
    {kEventObjectRemoved, "ObjectRemoved"},
    {kEventPositionChanged, "PositionChanged"},
    {kEventFlightLoaded, "FlightLoaded"},
    {kEventFrame, "Frame"},
}};

// One variable of a data definition. Entries that share a defineId are appended to it in table
// order, and that order with the types fixes the byte layout of the block. For example
// kDefUserAircraft has eight float64 and four int64 values, 12 * 8 = 96 bytes, so reordering or
// retyping a row means changing the struct that receives it too.
struct DefinitionEntry {
    std::uint32_t defineId;
    std::string_view variable;
    std::string_view unit;
    sc::DataType type;
};

using sc::DataType;
// In the order they are defined: 407, 408, 409, 402, 403, 405, 406, 404.
constexpr std::array<DefinitionEntry, 30> kDefinitions{{
    {kDefTitle, "TITLE", "", DataType::stringV},
    {kDefAtcModel, "ATC MODEL", "", DataType::string32},
    {kDefOnGround, "SIM ON GROUND", "Bool", DataType::int64},
    {kDefPosition, "Plane Latitude", "degree", DataType::float64},
    {kDefPosition, "Plane Longitude", "degree", DataType::float64},
    {kDefPosition, "Plane Pitch degrees", "radians", DataType::float64},
    {kDefPosition, "Plane Bank degrees", "radians", DataType::float64},
    {kDefPosition, "Plane Heading degrees true", "radians", DataType::float64},
    {kDefPosition, "Plane Altitude", "feet", DataType::float64},
    {kDefPosition, "Vertical Speed", "feet per second", DataType::float64},
    {kDefPosition, "Airspeed True", "knots", DataType::float64},
    {kDefUserAircraft, "Plane Latitude", "degree", DataType::float64},
    {kDefUserAircraft, "Plane Longitude", "degree", DataType::float64},
    {kDefUserAircraft, "Plane Pitch degrees", "radians", DataType::float64},
    {kDefUserAircraft, "Plane Bank degrees", "radians", DataType::float64},
    {kDefUserAircraft, "Plane Heading degrees true", "radians", DataType::float64},
    {kDefUserAircraft, "Plane Altitude", "feet", DataType::float64},
    {kDefUserAircraft, "Plane Alt Above Ground", "feet", DataType::float64},
    {kDefUserAircraft, "Ground Velocity", "knots", DataType::float64},
    {kDefUserAircraft, "ZULU TIME", "Seconds", DataType::int64},
    {kDefUserAircraft, "ZULU DAY OF YEAR", "Number", DataType::int64},
    {kDefUserAircraft, "ZULU YEAR", "Number", DataType::int64},
    {kDefUserAircraft, "LIGHT STATES", "Mask", DataType::int64},
    {kDefStaticCg, "Static CG to Ground", "feet", DataType::float64},
    {kDefStaticCg, "Static Pitch", "radians", DataType::float64},
    {kDefLightOnStates, "Light On States", "Mask", DataType::int64},
    {kDefNearGround, "Plane Alt Above Ground", "feet", DataType::float64},
    {kDefNearGround, "Ground Altitude", "feet", DataType::float64},
    {kDefNearGround, "SIM ON GROUND", "Bool", DataType::int64},
    {kDefNearGround, "ATC ID", "", DataType::string32},
}};
// Three float64 values, so a block set through this definition is 24 bytes: the spoilers handle,
// then lever 1, then lever 2.
constexpr std::array<DefinitionEntry, 3> kSpoilersThrottle{{
    {kDefSpoilersThrottle, "SPOILERS HANDLE POSITION", "percent", DataType::float64},
    {kDefSpoilersThrottle, "GENERAL ENG THROTTLE LEVER POSITION:1", "percent", DataType::float64},
    {kDefSpoilersThrottle, "GENERAL ENG THROTTLE LEVER POSITION:2", "percent", DataType::float64},
}};

// Each event needs its row here before it can be transmitted or join the group, since both refer
// to it by the client id that the mapping creates.
constexpr std::array<NamedId, 17> kClientEvents{{
    {kGearSet, "GEAR_SET"},
    {kEngineAutoStart, "ENGINE_AUTO_START"},
    {kEngineAutoShutdown, "ENGINE_AUTO_SHUTDOWN"},
    {kThrottleSet, "THROTTLE_SET"},
    {kFlapsSet, "FLAPS_SET"},
    {kSpoilersSet, "SPOILERS_SET"},
    {kNavLightsSet, "NAV_LIGHTS_SET"},
    {kBeaconLightsSet, "BEACON_LIGHTS_SET"},
    {kLandingLightsSet, "LANDING_LIGHTS_SET"},
    {kTaxiLightsSet, "TAXI_LIGHTS_SET"},
    {kStrobesSet, "STROBES_SET"},
    {kLogoLightsSet, "LOGO_LIGHTS_SET"},
    {kCabinLightsSet, "CABIN_LIGHTS_SET"},
    {kAllLightsToggle, "ALL_LIGHTS_TOGGLE"},
    {kFreezeLatLonSet, "FREEZE_LATITUDE_LONGITUDE_SET"},
    {kFreezeAltitudeSet, "FREEZE_ALTITUDE_SET"},
    {kFreezeAttitudeSet, "FREEZE_ATTITUDE_SET"},
}};

// Every client event but ENGINE_AUTO_START, in the order they join the group.
constexpr std::array<SimEvent, 16> kGroupMembers{
    kNavLightsSet, kBeaconLightsSet, kLandingLightsSet,  kTaxiLightsSet,
    kStrobesSet,   kLogoLightsSet,   kCabinLightsSet,    kAllLightsToggle,
    kFlapsSet,     kSpoilersSet,     kGearSet,           kEngineAutoShutdown,
    kThrottleSet,  kFreezeLatLonSet, kFreezeAltitudeSet, kFreezeAttitudeSet,
};

// Adds the rows one by one in span order; rows of one definition must not be reordered on the way,
// as each call appends to the end of that definition's block.
void lf_addDefinitions(sc::Handle handle, std::span<const DefinitionEntry> entries) {
    for (const DefinitionEntry& e : entries) {
        sc::SimConnect_AddToDataDefinition(handle, e.defineId, e.variable, e.unit, e.type);
    }
}

// What the calls made under the SimConnect mutex have to report, kept until the mutex is free: the log,
// the status line and the exit request are not reached with it held.
class Reports {
  public:
    void line(std::string text) { m_items.push_back({Kind::line, std::move(text)}); }
    void warning(std::string text) { m_items.push_back({Kind::warning, std::move(text)}); }
    void status(std::string text) { m_items.push_back({Kind::status, std::move(text)}); }
    // Carries no text, because gf_simConnectRequestFailed builds its own message. Callers add
    // their log line first, so the cause is in the log before the count can trigger the restart.
    void failure() { m_items.push_back({Kind::failure, {}}); }

    // In the order reported, then forgotten.
    void emit() {
        for (const Item& item : m_items) {
            switch (item.kind) {
                case Kind::line:
                    gf_writeLogString(item.text);
                    break;
                case Kind::warning:
                    gf_writeLogWarning(item.text);
                    break;
                case Kind::status:
                    gf_showStatus(item.text, true);
                    break;
                case Kind::failure:
                    // This can end in an exit request, which is one reason emit must run after the
                    // mutex has been released.
                    gf_simConnectRequestFailed();
                    break;
            }
        }
        // Without this the next frame would report the same items again and count the same
        // failures twice.
        m_items.clear();
    }

  private:
    enum class Kind { line, warning, status, failure };
    struct Item {
        Kind kind;
        std::string text;
    };
    std::vector<Item> m_items;
};

// The flush's reports; SimClient thread only.
Reports g_flushReports;

// Position updates that the connection refused (a simulator that reads too slowly, or a lost connection)
// are counted, and the count is logged at most once a minute; SimClient thread only.
LogThrottle g_failedPositionsLog;
std::uint64_t g_failedPositions = 0;  // since the last line written
// Tells the caller of the throttle whether the line really went out: lowered before each write and
// raised by lf_writeFailedPositions when the throttle calls it.
bool g_failedPositionsWritten = false;

void lf_writeFailedPositions(std::string_view line) {
    gf_writeLogWarning(line);
    g_failedPositionsWritten = true;
}

// Adds this frame's failures to the running count and offers the line to the throttle. If frames
// with 3 and 4 failures are held back, the count stands at 7, and a frame with 2 more that gets
// through logs 9.
void lf_reportFailedPositions(std::uint64_t failed) {
    if (failed == 0) {
        return;
    }
    g_failedPositions += failed;
    g_failedPositionsWritten = false;
    g_failedPositionsLog.write(
        lf_writeFailedPositions,
        fmt::format("SimConnect position updates failed: {} since the last report", g_failedPositions));
    // The count goes back to zero after a written line alone, so failures that the throttle held
    // back are carried into the next one.
    if (g_failedPositionsWritten) {
        g_failedPositions = 0;
    }
}

// Called with the mutex held, so it reports through reports instead of logging. A creation that
// SimConnect refuses at the call is counted as a failure and never becomes pending.
void lf_createAiAircraft(sc::Handle handle, const CreateRequest& request, Reports& reports) {
    if (sc::SimConnect_AICreateNonATCAircraft(handle, request.liveryTitle, request.callsign,
                                              request.initPosition, kReqCreateAircraft) != sc::kOk) {
        reports.line(
            fmt::format("! Simcon call to create ac in sim failed, hexid:{}, liv: \"{}\", callsign: {}",
                        request.key, request.liveryTitle, request.callsign));
        reports.failure();
        return;
    }
    std::uint32_t packetId = 0;
    // Must follow the creation call directly: any other call sent in between would replace the
    // packet id, and the pending entry would point at the wrong request.
    if (sc::SimConnect_GetLastSentPacketID(handle, &packetId) != sc::kOk) {
        reports.warning("GetLastSentPacketID");
        // The creation itself was sent, so it is still remembered, with 0 in place of its packet
        // id, and this does not count as a failed request.
        packetId = 0;
    }
    g_pendingCreates.push_back({packetId, request.key, request.callsign});
}

void lf_removeAiAircraft(sc::Handle handle, std::uint32_t objectId, Reports& reports) {
    // Keeps the user aircraft from being removed. With a user id of 2, ids 0, 1 and 2 are refused
    // and 3 is the first that passes. A refusal is logged but does not count towards the restart.
    if (objectId <= g_userObjectId.load()) {
        reports.line(
            fmt::format("{}!Simconnect call to remove AI ac with objectId {}", gf_utcClockText(), objectId));
        return;
    }
    if (sc::SimConnect_AIRemoveObject(handle, objectId, kReqRemoveObject) != sc::kOk) {
        reports.line(fmt::format("{}!Simconnect call to remove AI ac from sim failed, id {}?",
                                 gf_utcClockText(), objectId));
        reports.failure();
    }
}

}  // namespace

// Returns a copy made under the lock, so a reader never sees the latitude of one answer with the
// longitude of another.
UserAircraftData gf_simUserAircraft() {
    const std::lock_guard lock(g_simUserMutex);
    return g_simUserAircraft;
}

void gf_setSimUserAircraft(const UserAircraftData& data) {
    const std::lock_guard lock(g_simUserMutex);
    g_simUserAircraft = data;
}

void gf_initSimQueues(std::int32_t major) {
    g_p3dMajor.store(major);
    {
        const std::lock_guard lock(g_simConnectMutex);
        for (auto& buffer : g_simPositionBuffers) {
            buffer.reserve(kQueueReserve);
        }
        g_simCreates.reserve(kQueueReserve);
        g_simRemovals.reserve(kQueueReserve);
    }
    // g_pendingCreates and g_justAddedIds belong to the SimClient thread, which reserves them when it
    // starts: the previous run's thread may not have been joined yet at this point.
    g_simConnectFailed.store(false);
}

// Clears the handle without closing it, so the connection has to be closed beforehand or it can no
// longer be reached through g_hSimConnect.
void gf_resetSimQueues() {
    gf_clearSimQueues();
    {
        const std::lock_guard lock(g_simConnectMutex);
        g_hSimConnect = nullptr;
    }
    g_pendingCreates.clear();
    g_justAddedIds.clear();
    // Goes back to the configured version, not to the 5 the variable starts with; the next
    // gf_initSimQueues stores the detected one.
    g_p3dMajor.store(P3D_VERSION.value());
    g_userObjectId.store(2);
    g_simRequestFailures.store(0);
    // A failed connection and the last one's frame rate belong to that connection alone.
    g_simConnectFailed.store(false);
    g_frameRate.store(0.0F);
    gf_setSimUserAircraft({});
    g_failedPositions = 0;
    g_failedPositionsLog.reset();
}

void lf_defineSimData() {
    // Read without the mutex, which is fine on the SimClient thread because that thread is the one
    // that writes the handle.
    sc::Handle handle = g_hSimConnect;
    for (const NamedId& e : kSystemEvents) {
        sc::SimConnect_SubscribeToSystemEvent(handle, e.id, e.name);
    }
    lf_addDefinitions(handle, kDefinitions);
    // The mapping has to come before the group loop below, which adds the events by the client ids
    // created here.
    for (const NamedId& e : kClientEvents) {
        sc::SimConnect_MapClientEventToSimEvent(handle, e.id, e.name);
    }
    lf_addDefinitions(handle, kSpoilersThrottle);
    for (const SimEvent e : kGroupMembers) {
        sc::SimConnect_AddClientEventToNotificationGroup(handle, kSimGroup, static_cast<std::uint32_t>(e),
                                                         true);
    }
    sc::SimConnect_SetNotificationGroupPriority(handle, kSimGroup, sc::kGroupPriorityHighest);
}

void lf_flushSimQueues() {
    std::uint64_t failedPositions = 0;
    {
        // A busy main loop costs the simulator one frame of commands, never a blocked dispatch.
        std::unique_lock lock(g_simConnectMutex, std::try_to_lock);
        // Returns before any queue is touched, so what is queued is still there when a later frame
        // gets the mutex.
        if (!lock.owns_lock()) {
            return;
        }
        // Emptying the queues here keeps them from growing while other threads go on queuing
        // during the wait for the restart.
        if (g_simConnectFailed.load()) {
            g_simPositionSend->clear();
            g_simEvents.clear();
            g_simCreates.clear();
            g_simRemovals.clear();
            return;
        }
        sc::Handle handle = g_hSimConnect;
        // Loaded once, so every update of this frame is checked against the same user id.
        const std::uint32_t userId = g_userObjectId.load();
        for (const PositionUpdate& update : *g_simPositionSend) {
            // The id test comes first, so an update for the user aircraft or a lower id is skipped
            // without a call and is not counted as failed. The block is read from the start of
            // update in the order of kDefPosition, so its eight doubles must stay at the front of
            // PositionUpdate in that order.
            if (update.objectId > userId &&
                sc::SimConnect_SetDataOnSimObject(handle, kDefPosition, update.objectId, 0, 0,
                                                  kPositionBlockSize, &update) != sc::kOk) {
                // Counted apart from the failed requests, so refused positions do not lead to a
                // restart.
                ++failedPositions;
            }
        }
        g_simPositionSend->clear();
        for (const EventCommand& e : g_simEvents) {
            // Flaps move only on an object that is not under AI control at that moment.
            const bool flaps = e.eventId == kFlapsSet;
            if (flaps) {
                sc::SimConnect_AIReleaseControl(handle, e.objectId, kReqReleaseControl);
            }
            if (sc::SimConnect_TransmitClientEvent(handle, e.objectId, static_cast<std::uint32_t>(e.eventId),
                                                   e.data, kSimGroup, 0) != sc::kOk) {
                // A failed event is shown as a status and does not add to the failure count. For
                // flaps it also means that the second release below is not made.
                g_flushReports.status(fmt::format("SimConnect TransmitClientEvent: {} fails", e.eventId));
            } else if (flaps) {
                sc::SimConnect_AIReleaseControl(handle, e.objectId, kReqReleaseControl);
            }
        }
        g_simEvents.clear();
        for (const CreateRequest& request : g_simCreates) {
            lf_createAiAircraft(handle, request, g_flushReports);
        }
        g_simCreates.clear();
        for (const std::uint32_t objectId : g_simRemovals) {
            lf_removeAiAircraft(handle, objectId, g_flushReports);
        }
        g_simRemovals.clear();
    }
    // Outside the block on purpose: the reports may log, show a status or ask for the exit, none
    // of which may happen with the mutex held.
    g_flushReports.emit();
    lf_reportFailedPositions(failedPositions);
}

// The release is sent at once, while the three freezes are queued and leave with the next flush
// that gets the mutex. Waits for the mutex, unlike the flush, because a skipped call would leave
// the object under AI control.
void lf_takeOverCreatedAircraft(std::uint32_t objectId) {
    const std::lock_guard lock(g_simConnectMutex);
    sc::SimConnect_AIReleaseControl(g_hSimConnect, objectId, kReqReleaseControl);
    g_simEvents.push_back({objectId, kFreezeLatLonSet, 1});
    g_simEvents.push_back({objectId, kFreezeAltitudeSet, 1});
    g_simEvents.push_back({objectId, kFreezeAttitudeSet, 1});
}

// Does not wait for the answer: the request asks for one block, which arrives later through the
// dispatch. The caller therefore gets data from an earlier request, and a zeroed block when
// nothing has been answered since a reset. Once the layer has failed no request is sent and the
// last block is returned.
UserAircraftData gf_requestUserPosition() {
    if (!g_simConnectFailed.load()) {
        sc::Result result = sc::kOk;
        {
            const std::lock_guard lock(g_simConnectMutex);
            result = sc::SimConnect_RequestDataOnSimObject(g_hSimConnect, kReqUserPosition, kDefUserAircraft,
                                                           sc::kObjectIdUser, sc::Period::once);
        }
        // Checked after the lock has ended, since counting the failure may start the exit and must
        // not be done with the mutex held.
        if (result != sc::kOk) {
            gf_writeLogWarning("SimConnect request user ac position fails");
            gf_simConnectRequestFailed();
        }
    }
    return gf_simUserAircraft();
}

// Both requests are sent under one lock, the model even if the title failed. Each failure counts
// for itself, so with one earlier failure a call in which both fail takes the count from 1 to 3
// and asks for the restart.
void gf_requestUserTitleAndModel() {
    sc::Result title = sc::kOk;
    sc::Result model = sc::kOk;
    {
        const std::lock_guard lock(g_simConnectMutex);
        title = sc::SimConnect_RequestDataOnSimObject(g_hSimConnect, kReqUserTitle, kDefTitle,
                                                      sc::kObjectIdUser, sc::Period::once);
        model = sc::SimConnect_RequestDataOnSimObject(g_hSimConnect, kReqUserModel, kDefAtcModel,
                                                      sc::kObjectIdUser, sc::Period::once);
    }
    if (title != sc::kOk) {
        gf_writeLogWarning("SimConnect request user ac title fails");
        gf_simConnectRequestFailed();
    }
    if (model != sc::kOk) {
        gf_writeLogWarning("SimConnect reques user ac model fails");
        gf_simConnectRequestFailed();
    }
}

void gf_simConnectRequestFailed() {
    // fetch_add returns the old value, hence the + 1. Two threads failing together get different
    // numbers, so neither failure is lost and the limit cannot be stepped over.
    const std::int32_t failures = g_simRequestFailures.fetch_add(1) + 1;
    if (failures < kFailuresForRestart) {
        return;
    }
    gf_showStatus(fmt::format("SimConnect request error {}, see Log.txt", failures), true);
    // Set before the exit is requested, so that flushes during the 10 seconds before the restart
    // already drop their queues.
    g_simConnectFailed.store(true);
    gf_exitProgram(ExitReason::Restart, kRestartSeconds);
}

}  // namespace orv
