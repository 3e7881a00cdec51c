/*
 * Runs the SimConnect side of the program on a thread of its own: it waits for the simulator,
 * pumps the connection and turns each message into shared values, panel texts, engine messages or
 * work posted to other threads. SimClient wraps lf_runSimClient, whose dispatch calls reach
 * lf_dispatchProc, which picks a handler by message id. A handler ends the dispatch by throwing;
 * SimClient then decides whether the connection stays open. A lost simulator, a jump of the user
 * aircraft or a newly loaded flight asks for a restart instead, and the loop runs on until it is
 * told to stop. The connection handle is shared under g_simConnectMutex, and the thread must be
 * joined before its plain globals are reset.
 */
#include "traffic/sim_client.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "airports/services.h"
#include "core/containers.h"
#include "core/day_slot.h"
#include "core/errors.h"
#include "core/geodesy.h"
#include "core/installation.h"
#include "core/log.h"
#include "core/owner_queue.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/text.h"
#include "core/version.h"
#include "fleet/aircraft_lists.h"
#include "fleet/aircraft_records.h"
#include "fleet/engine_messages.h"
#include "fleet/user_aircraft.h"
#include "liveries/services.h"
#include "traffic/sim_link.h"

namespace orv {

namespace sc = platform::simconnect;

std::atomic<bool> g_simRunning{false};
// Raised by each answer to the on-ground request, even while no flight is loaded; of the functions
// here only the reset lowers it.
std::atomic<bool> g_secondTick{false};
// Seconds since 1970 UTC. It stays 0 until a full position block arrives while RealTraffic's time
// exchange is on.
std::atomic<std::int64_t> g_simTime{0};
SharedText g_userTitle;
// NaN means that no model has been read yet; gf_userHalfSpanNm turns that into an empty optional.
std::atomic<double> g_userHalfSpanNm{std::numeric_limits<double>::quiet_NaN()};

namespace {

constexpr std::size_t kListReserve = 256;
// Titles are cut to this length before they are compared with the stored one, so a long title does
// not look new with each answer.
constexpr std::size_t kMaxTitleLength = 48;
// A larger distance between two consecutive position messages counts as a jump and restarts the
// run.
constexpr double kTeleportNm = 10.0;
constexpr double kNearGroundFt = 2500.0;
constexpr double kParkedGroundSpeedKt = 2.0;
constexpr int kFramesPerRateSample = 30;
constexpr int kRestartAfterEventSeconds = 30;
constexpr int kRestartAfterLossSeconds = 10;
constexpr std::chrono::seconds kOpenRetry{1};
constexpr std::chrono::milliseconds kDispatchPause{1};

// A test's probe; set while the SimClient thread runs, so it is read under its mutex (taken alone).
std::atomic<bool> g_dispatchProbeSet{false};
std::mutex g_dispatchProbeMutex;
std::function<void()> g_dispatchProbe;

// SimClient thread only (reset only once it has ended).
bool g_connectionLost = false;  // the loss of the current connection has been handled
// The position of the message before. While it lies in the no-flight box the jump check is
// skipped, so the move from there to the loaded flight causes no restart.
double g_prevUserLat = 0.0;
double g_prevUserLon = 0.0;
std::int32_t g_frameCount = 0;

// Guards the thread object below; taken alone, by the run, the exit and the reset. The SimClient thread
// itself never takes it.
std::mutex g_simClientThreadMutex;
// Never destroyed: a thread still running when the program ends must not be joined by a static destructor
// while the other globals go away.
std::jthread& lf_simClientThread() {
    static auto* thread = new std::jthread;
    return *thread;
}

// The cast is unchecked: the caller must have found the matching message.id first.
template <class Message>
const Message& lf_as(const sc::Recv& message) {
    return static_cast<const Message&>(message);
}

void lf_repaintConnection() {
    gf_repaintStrip(PanelStrip::connection);
}

bool lf_hasAnyOf(std::string_view text, std::string_view a, std::string_view b) {
    return text.find(a) != std::string_view::npos || text.find(b) != std::string_view::npos;
}

void lf_onSimOpen(const sc::RecvOpen& open) {
    g_mainWindow.simConnected.store(true);
    lf_repaintConnection();
    std::string name;
    // The whole fixed-size field is walked, not just the text up to the first NUL; the NUL bytes
    // fall out because they are neither letters, digits nor white space. The cast to unsigned char
    // is needed since std::isalnum is undefined for negative values.
    for (const char c : open.applicationName) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x80 && (std::isalnum(u) != 0 || std::isspace(u) != 0)) {
            name += c;
        }
    }
    if (name.empty()) {
        gf_writeLogString("! Simulator name empty?");
        return;
    }
    if (name == "KittyHawk" || name == "SunRise") {
        throw UserErrorException(78, name + ", (MSFS) not being P3D connects ... ?");
    }
    const std::string simulator =
        fmt::format("{} ({}.{}.{}.{})", name, open.applicationVersionMajor, open.applicationVersionMinor,
                    open.applicationBuildMajor, open.applicationBuildMinor);
    gf_writeLogString(simulator + " connected ");
    g_mainWindow.simulatorText.set(simulator);
    lf_repaintConnection();
    const std::string installPath = SIM_INSTALL_PATH.value();
    const std::int32_t major = g_p3dMajor.load();
    // The "v5" or "v6" has to come from the application name, as the version in brackets carries
    // no "v". A name with "v5" passes when the install path contains v5 or V5, or when g_p3dMajor
    // is 5. A name with "v6" beside a v5 path and major 5 fails both halves and ends in the error
    // below.
    const bool accepted =
        (simulator.find("v5") != std::string::npos && (lf_hasAnyOf(installPath, "v5", "V5") || major == 5)) ||
        (simulator.find("v6") != std::string::npos && (lf_hasAnyOf(installPath, "v6", "V6") || major == 6));
    if (accepted) {
        gf_clearStatus();
        return;
    }
    // The user can type the folder of the simulator that is meant.
    ALL_INSTALL_PATH.enable();
    throw UserErrorException(78, fmt::format("wrong P3D version \"{}\" connects ... ?", simulator));
}

// Most exceptions are only logged or shown. A version mismatch throws, which ends the dispatch,
// and a failed creation is passed on to the engine.
void lf_onSimException(const sc::RecvException& exception) {
    switch (exception.exception) {
        case sc::SimException::unrecognizedId: {
            const UserAircraftData user = gf_simUserAircraft();
            // Expected while no flight is loaded: requests on objects that are not there yet.
            if (!gf_inNoFlightBox(user.lat, user.lon)) {
                gf_writeLogWarning("SIMCONNECT_EXCEPTION_UNRECOGNIZED_ID");
            }
            break;
        }
        case sc::SimException::versionMismatch:
            throw UserErrorException(
                95, fmt::format("Simconnect Version Mismatch, dwindex: {} ", exception.index));
        case sc::SimException::tooManyObjects:
            gf_showStatus("SimConnect: too many objects (max 1000)", true);
            break;
        case sc::SimException::invalidDataSize:
            gf_writeLogString("SIMCON EXCEP 19");
            break;
        case sc::SimException::createObjectFailed: {
            // The exception carries no callsign or key, so the send id noted with the creation is
            // what leads back to it. A failure of some other request finds nothing here and is
            // dropped.
            const auto it =
                std::find_if(g_pendingCreates.begin(), g_pendingCreates.end(),
                             [&](const PendingCreate& p) { return p.sendId == exception.sendId; });
            if (it == g_pendingCreates.end()) {
                break;
            }
            // Copied before the erase, which leaves the iterator unusable. The entry goes even
            // when its key is 0, so that a later object with the same callsign is not matched to a
            // creation that failed.
            const AircraftKey key = it->key;
            gf_eraseUnordered(g_pendingCreates, it);
            if (key != 0) {
                // No object came into being, so the object id is 0 and the engine finds the
                // aircraft by its key.
                gf_postEngineMessage({0, key, 0, kMsgCreateFailed, 0.0, 0.0});
            }
            break;
        }
        case sc::SimException::loadFlightPlanFailed:
            gf_writeLogWarning("Simconnect Exception: load flight plan failed");
            break;
        case sc::SimException::operationInvalidForObjectType:
            gf_writeLogString("SIMCON EXCEP 24");
            break;
        default:
            gf_writeLogWarning(
                fmt::format("SIMCON EXCEP {}", static_cast<std::uint32_t>(exception.exception)));
            break;
    }
}

// Handles the sim start and stop event and the two events that make the present traffic pointless:
// a moved user aircraft and a loaded flight both end the run as a restart.
void lf_onSimEvent(const sc::RecvEvent& event) {
    switch (event.eventId) {
        case kEventSim: {
            const bool running = event.data == 1;
            g_simRunning.store(running);
            g_mainWindow.flightRunning.store(running);
            lf_repaintConnection();
            break;
        }
        case kEventPositionChanged:
            gf_writeLogWarning("User ac position changed");
            gf_exitProgram(ExitReason::Restart, kRestartAfterEventSeconds);
            break;
        case kEventFlightLoaded:
            gf_writeLogWarning("Flight loaded");
            lf_storeReservedStand();
            gf_exitProgram(ExitReason::Restart, kRestartAfterEventSeconds);
            break;
        default:
            break;
    }
}

void lf_onObjectAddRemove(const sc::RecvEventObjectAddRemove& event) {
    if (event.objectType != sc::SimObjectType::aircraft) {
        return;
    }
    if (event.eventId == kEventObjectAdded) {
        // Ids up to the user aircraft's own are ignored, here and in lf_onSimObjectDataByType. The
        // event tells only an id, so the object waits in g_justAddedIds until a by-type answer
        // brings its callsign.
        if (event.objectId > g_userObjectId.load()) {
            g_justAddedIds.push_back(event.objectId);
        }
    } else if (event.eventId == kEventObjectRemoved) {
        // An object that went before its first by-type answer would otherwise stay listed for good.
        const auto it = std::find(g_justAddedIds.begin(), g_justAddedIds.end(), event.objectId);
        if (it != g_justAddedIds.end()) {
            gf_eraseUnordered(g_justAddedIds, it);
        }
        // Posted for every aircraft that goes, whether or not this program created it; the engine
        // gets only the object id.
        gf_postEngineMessage({event.objectId, 0, 0, kMsgObjectRemoved, 0.0, 0.0});
    }
}

void lf_onUserTitle(const sc::RecvSimObjectData& data) {
    sc::DataReader in(data.data);
    const std::string title(gf_utf8Prefix(in.stringV().value_or(std::string()), kMaxTitleLength));
    if (title.empty()) {
        gf_writeLogString("! title of your ac is empty?");
        return;
    }
    // The same title may be reported again; only a change reaches the panel and the log.
    if (title == g_userTitle.get()) {
        return;
    }
    g_mainWindow.userAircraftTitle.set(title);
    lf_repaintConnection();
    g_userTitle.set(title);
    gf_writeLogIndented("SimConnect: User aircraft title: " + title);
}

void lf_setModelKnown(bool known) {
    g_mainWindow.userModelKnown.store(known);
    lf_repaintConnection();
}

// Sets the user's half wing span from the ATC model, or from the title when the model tells no
// type. If both fail, the largest known span is taken and the user is told. An empty model throws.
void lf_readUserModel(const sc::RecvSimObjectData& data) {
    sc::DataReader in(data.data);
    std::string model = in.string32().value_or(std::string());
    if (model.empty()) {
        throw UserErrorException(71,
                                 "atc_model= in [General] section of your aircraft.cfg is empty or missing");
    }
    gf_writeLogIndented(fmt::format("model raw: {} ", model));
    std::string report = "SimConnect: User aircraft model: " + model;
    // These vehicles have no wing span to look up; they are given that of an E190 and count as
    // known, so no warning is shown.
    if (model.find("camerapod") != std::string::npos || model.find("Crew Vessel") != std::string::npos) {
        lf_setModelKnown(true);
        g_userHalfSpanNm.store(gf_halfWingspanNm("E190"));
        return;
    }
    const double largest = g_maxHalfWingspanNm;
    // Only names of up to four characters are looked up as a type. A longer one gets the largest
    // span directly, and that value is the mark for "unknown" in the test below.
    double span = model.size() <= 4 ? gf_halfWingspanNm(model) : largest;
    g_userHalfSpanNm.store(span);
    bool known = span != largest;
    if (!known) {
        // Some models name no type: the title may tell it.
        const std::string title = g_userTitle.get();
        constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kTitleModels{{
            {"Aerosoft A319", "A319"},
            {"Aerosoft A320", "A320"},
            {"Aerosoft A321", "A321"},
        }};
        for (const auto& [prefix, deduced] : kTitleModels) {
            // Each prefix is 13 characters long. The title "Aerosoft A320 Professional", for
            // instance, gives the type A320, which then also decides the category reported at the
            // end.
            if (title.size() >= 13 && title.starts_with(prefix)) {
                model = deduced;
                report = "SimConnect: User aircraft model deduced from title: " + model;
                span = gf_halfWingspanNm(model);
                // A span of 0 is no usable result: the aircraft stays unknown and the largest span
                // is stored further down.
                if (span != 0.0) {
                    g_userHalfSpanNm.store(span);
                    known = true;
                }
                break;
            }
        }
    }
    if (known) {
        lf_setModelKnown(true);
        // Spans are kept in nautical miles: 0.01 becomes 18.5 meter in the log.
        report += fmt::format(", half wing span: {:.1F} meter", span * kMetresPerNm);
    } else {
        g_userHalfSpanNm.store(largest);
        lf_setModelKnown(false);
        gf_showStatus("User aircraft wing span unknown, max is taken instead, please report in my Forum!",
                      true);
    }
    report += fmt::format(", category: {}", gf_categoryName(gf_aircraftCategory(model)));
    gf_writeLogIndented(report);
}

// Errors already worded for the user pass unchanged; whatever else goes wrong while the model is
// read is reported as a missing aircraft.
void lf_onUserModel(const sc::RecvSimObjectData& data) {
    try {
        lf_readUserModel(data);
    } catch (const UserErrorException&) {
        throw;
    } catch (...) {
        throw UserErrorException(73, "It looks like you have not selected an aircraft as user vehicle");
    }
}

// The stand under the user goes to the panel; the stand list is the main-loop thread's.
void lf_showUserStand(double lat, double lon) {
    // The position is captured by value because the work runs later on another thread.
    // g_lastUserStand is touched only inside that work. The panel is repainted when the user
    // reaches another stand or leaves the last one, not with each position.
    gf_postParkWork([lat, lon] {
        std::string name = gf_standNameAt(lat, lon);
        if (!name.empty() && name != g_lastUserStand) {
            g_mainWindow.userStandText.set(name);
            lf_repaintConnection();
        } else if (name.empty() && !g_lastUserStand.empty()) {
            g_mainWindow.userStandText.clear();
            lf_repaintConnection();
        }
        g_lastUserStand = std::move(name);
    });
}

void lf_onUserPosition(const sc::RecvSimObjectData& data) {
    sc::DataReader in(data.data);
    UserAircraftData user;
    // The reader goes through the block in sequence, so the order of this list and of the one
    // below must match the order in which the fields were added to the data definition.
    for (double* value : {&user.lat, &user.lon, &user.pitch, &user.bank, &user.heading, &user.altitude,
                          &user.altAboveGround, &user.groundSpeed}) {
        *value = in.float64().value_or(0.0);
    }
    std::optional<std::int64_t> last;
    for (std::int64_t* value : {&user.zuluTime, &user.zuluDayOfYear, &user.zuluYear, &user.lightStates}) {
        last = in.int64();
        *value = last.value_or(0);
    }
    if (!last) {
        return;  // a short block: once a value is missing, so are all after it
    }
    user.altitude = std::max(user.altitude, 0.0);
    gf_setSimUserAircraft(user);
    // Compared before the previous position is overwritten. A step from 50.0 to 50.1 degrees north
    // is about 6 nm and passes; one to 50.2 degrees is about 12 nm and restarts the run.
    if (!gf_inNoFlightBox(g_prevUserLat, g_prevUserLon) &&
        gf_distanceNm(g_prevUserLat, g_prevUserLon, user.lat, user.lon) > kTeleportNm) {
        gf_writeLogString("Teleport");
        gf_exitProgram(ExitReason::Restart, kRestartAfterEventSeconds);
    }
    // Stored after a jump too, so the next message is measured from the new place and does not ask
    // for a second restart.
    g_prevUserLat = user.lat;
    g_prevUserLon = user.lon;
    lf_showUserStand(user.lat, user.lon);
    if (g_rtTimeExchange.load()) {
        g_simTime.store(gf_simTimeFromZulu(user.zuluYear, user.zuluDayOfYear, user.zuluTime));
    }
    // Until the first full position block has set this id, the handlers for other objects compare
    // against the value it had before.
    g_userObjectId.store(data.objectId);
}

void lf_onSimObjectData(const sc::RecvSimObjectData& data) {
    switch (data.requestId) {
        case kReqStaticCg: {
            sc::DataReader in(data.data);
            const auto cg = in.float64();
            const auto pitch = in.float64();
            // Both values or nothing: a short block must not reach the engine with a made-up 0.
            if (cg && pitch) {
                gf_postEngineMessage({data.objectId, 0, 0, kMsgStaticCg, *cg, *pitch});
            }
            break;
        }
        case kReqUserTitle:
            lf_onUserTitle(data);
            break;
        case kReqUserModel:
            lf_onUserModel(data);
            break;
        case kReqUserOnGround: {
            sc::DataReader in(data.data);
            const auto onGround = in.int64();
            const UserAircraftData user = gf_simUserAircraft();
            if (onGround && !gf_inNoFlightBox(user.lat, user.lon)) {
                // The value is stored before the flag that declares it known, so a thread that
                // sees the flag also sees a real value.
                g_userOnGround.store(*onGround != 0);
                g_userOnGroundKnown.store(true);
            }
            g_secondTick.store(true);
            break;
        }
        case kReqUserPosition:
            lf_onUserPosition(data);
            break;
        default:
            break;
    }
}

// Takes the answers about the aircraft around the user. The first answer for a newly added object
// ties it to the creation that asked for it; later answers, and those for objects not listed as
// added, can become near-ground traffic. A block with a missing field is dropped whole, and the
// object stays listed for the next answer.
void lf_onSimObjectDataByType(const sc::RecvSimObjectData& data) {
    if (data.requestId != kReqAircraftInRange || data.objectId <= g_userObjectId.load()) {
        return;
    }
    sc::DataReader in(data.data);
    const auto aboveGround = in.float64();
    const auto groundAltitude = in.float64();
    const auto onGround = in.int64();
    const auto atcId = in.string32();
    if (!aboveGround || !groundAltitude || !onGround || !atcId) {
        return;
    }
    const auto added = std::find(g_justAddedIds.begin(), g_justAddedIds.end(), data.objectId);
    if (added != g_justAddedIds.end()) {
        // Taken off the list before the match is tried, so an aircraft of unknown origin is logged
        // once and afterwards handled like any other.
        gf_eraseUnordered(g_justAddedIds, added);
        AircraftKey key = 0;
        if (!atcId->empty()) {
            // The callsign is the link to the creation. The pending entry is erased with the
            // match, so a second object with that callsign cannot claim the same key.
            const auto pending = std::find_if(g_pendingCreates.begin(), g_pendingCreates.end(),
                                              [&](const PendingCreate& p) { return p.callsign == *atcId; });
            if (pending != g_pendingCreates.end()) {
                key = pending->key;
                gf_eraseUnordered(g_pendingCreates, pending);
            }
        }
        if (key == 0) {
            gf_writeLogWarning(fmt::format("just created, but not by {}, oid: {}, callsign \"{}\" unknown",
                                           kProductName, data.objectId, *atcId));
            return;
        }
        lf_takeOverCreatedAircraft(data.objectId);
        // Key ranges tell the two kinds apart: up to this bound the creation was a static
        // aircraft, above it a live one, whose message also carries its height above ground.
        if (key <= kLastStaticCreateKey) {
            gf_postEngineMessage({data.objectId, key, 0, kMsgStaticCreated, 0.0, 0.0});
        } else {
            gf_postEngineMessage({data.objectId, key, 0, kMsgLiveCreated, 0.0, *aboveGround});
        }
        return;
    }
    // Static aircraft (callsigns ending in '*') never reach the engine as traffic near the ground.
    if (*aboveGround <= kNearGroundFt && !atcId->empty() && atcId->back() != '*') {
        // In this message the second field is no aircraft key but the ground flag, 1 on the ground
        // and 0 in the air. A height of exactly 2500 ft still counts as near.
        gf_postEngineMessage(
            {data.objectId, *onGround != 0 ? 1U : 0U, 0, kMsgNearGround, *groundAltitude, *aboveGround});
    }
}

void lf_onFrame(const sc::RecvEventFrame& frame) {
    lf_flushSimQueues();
    // Counted up before the test, so every 30th frame publishes the rate.
    if (++g_frameCount >= kFramesPerRateSample) {
        g_frameCount = 0;
        g_frameRate.store(frame.frameRate);
    }
}

// The simulator quit or its connection broke: the panel says so at once, nothing more is asked of the
// connection, and the run ends as a restart does, whose start-up waits for the simulator again.
void lf_onSimulatorLost() {
    g_simRunning.store(false);
    // A broken connection fails at each dispatch, about once a millisecond, until the stop request
    // comes. The exchange lets just the first call per connection go on to the panel and the
    // restart.
    if (std::exchange(g_connectionLost, true)) {
        return;
    }
    g_simConnectFailed.store(true);
    g_mainWindow.simConnected.store(false);
    g_mainWindow.flightRunning.store(false);
    lf_repaintConnection();
    if (g_exiting.load()) {
        return;
    }
    gf_showStatus(fmt::format("{} Flight Simulator no longer connected, {} waits for it again ...",
                              gf_utcClockText(), kProductName),
                  true);
    gf_exitProgram(ExitReason::Restart, kRestartAfterLossSeconds);
}

// Runs `action`, and swallows what it throws: the thread's own end must not end the process.
template <class Action>
void lf_noThrow(Action&& action) noexcept {
    try {
        action();
    } catch (const std::exception& e) {
        // Building or writing the log line can throw as well, and an exception leaving this
        // noexcept function would end the process.
        try {
            gf_writeLogWarning(fmt::format("SimClient: {}", e.what()));
        } catch (...) {
        }
    } catch (...) {
    }
}

// The end for unexpected exceptions: unlike after a UserErrorException, the connection is closed,
// and lf_closeSimConnect asks for the program's exit unless one is already under way.
void lf_endOnFailure(const std::string& text) {
    lf_noThrow([&] {
        gf_showError(text);
        g_simRunning.store(false);
        lf_closeSimConnect();
    });
}

// Sleeps the retry pause; false when a stop request came meanwhile.
bool lf_pause(const std::stop_token& stop) {
    // Mutex and condition are local and nobody notifies them: the wait ends when the retry time is
    // over or, earlier, when a stop is requested.
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    return !wake.wait_for(lock, stop, kOpenRetry, [] { return false; });
}

void lf_runSimClient(const std::stop_token& stop) {
    // The loop tries to open the connection once a second until that succeeds, then stays in the
    // inner dispatch loop until the stop request. It leaves the handle open when it ends;
    // lf_retireSimClient closes it after the join.
    g_pendingCreates.reserve(kListReserve);
    g_justAddedIds.reserve(kListReserve);
    bool first = true;
    while (!g_exiting.load() && !g_finalExit.load() && !stop.stop_requested()) {
        if (first) {
            first = false;
            gf_showStatus(fmt::format("Waiting for Prepar3Dv{} ...", gf_p3dMajorVersion()), true);
            lf_repaintConnection();
        }
        sc::Handle handle = nullptr;
        if (sc::SimConnect_Open(&handle, kProductName, 0) != sc::kOk) {
            lf_pause(stop);
            continue;
        }
        {
            const std::lock_guard lock(g_simConnectMutex);
            g_hSimConnect = handle;
        }
        // A new connection starts with its loss not yet handled; otherwise lf_onSimulatorLost
        // would ignore the next one.
        g_connectionLost = false;
        lf_defineSimData();
        // Connected, only the stop request ends the dispatch; a lost connection (its QUIT, or a dispatch
        // that fails) asks for the restart that ends it.
        while (!stop.stop_requested()) {
            // The handlers run inside this call, on this thread, and what they throw leaves both
            // loops and lands in SimClient.
            if (sc::SimConnect_CallDispatch(handle, lf_dispatchProc, nullptr) != sc::kOk) {
                lf_onSimulatorLost();
            }
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + kDispatchPause);
        }
    }
}

// Joins the thread and closes the connection it left; with g_simClientThreadMutex held.
void lf_retireSimClient() {
    std::jthread& thread = lf_simClientThread();
    if (thread.joinable()) {
        thread.request_stop();
        // The join comes before the handle is taken, so no dispatch can still be using the
        // connection when it is closed. The SimClient thread must never come here, as it would
        // wait for itself.
        thread.join();
    }
    sc::Handle handle = nullptr;
    {
        const std::lock_guard lock(g_simConnectMutex);
        handle = std::exchange(g_hSimConnect, nullptr);
    }
    // Null when no connection was ever opened or when lf_closeSimConnect has already closed it;
    // then nothing is closed twice.
    if (handle != nullptr) {
        if (sc::SimConnect_Close(handle) != sc::kOk) {
            gf_writeLogWarning("SimConnect close failed!");
        }
        g_mainWindow.simConnected.store(false);
        lf_repaintConnection();
    }
}

// The inputs of the arithmetic below are kept where it cannot overflow; real values lie far inside.
constexpr std::int64_t kMaxYears = 1'000'000;
// With these bounds a million years make about 3.2e13 seconds and the other two terms at most
// about 1.1e12, far below the 9.2e18 an int64 can hold.
constexpr std::int64_t kMaxDays = 1'000'000;
constexpr std::int64_t kMaxSeconds = 1'000'000'000'000;

}  // namespace

std::optional<double> gf_userHalfSpanNm() {
    const double span = g_userHalfSpanNm.load();
    return std::isnan(span) ? std::nullopt : std::optional<double>(span);
}

// Example: year 2024, day 60, 43200 s. y is 2023, era 5, yearOfEra 23 and dayOfEra 8395 + 5 - 0 +
// 306 = 8706, so days is 730485 + 8706 - 719468 = 19723, which is 1 January 2024. Adding 59 days
// gives 29 February, and the result is 1709208000.
std::int64_t gf_simTimeFromZulu(std::int64_t year, std::int64_t dayOfYear, std::int64_t secondsOfDay) {
    // Days from 1970-01-01 to 1 January of the year in the Gregorian calendar, counted in eras of 400
    // years from a year that starts on 1 March (so that the leap day is the last day of a year).
    const std::int64_t y = std::clamp(year, -kMaxYears, kMaxYears) - 1;
    // Rounds down for negative years as well, which plain division would not: y = -1 gives era -1
    // and yearOfEra 399, so yearOfEra stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yearOfEra = y - era * 400;
    constexpr std::int64_t kFirstOfJanuary = 306;  // day of a March-based year
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + kFirstOfJanuary;
    const std::int64_t days = era * 146097 + dayOfEra - 719468;
    // The day of the year counts from 1, hence the subtraction.
    return (days + std::clamp(dayOfYear, -kMaxDays, kMaxDays) - 1) * 86400 +
           std::clamp(secondsOfDay, -kMaxSeconds, kMaxSeconds);
}

void gf_setDispatchProbeForTests(std::function<void()> probe) {
    const std::lock_guard lock(g_dispatchProbeMutex);
    g_dispatchProbeSet.store(static_cast<bool>(probe), std::memory_order_release);
    g_dispatchProbe = std::move(probe);
}

void lf_dispatchProc(const sc::Recv& message, void* /*context*/) {
    // Without a probe this one atomic read is the whole cost, and the mutex is left alone.
    if (g_dispatchProbeSet.load(std::memory_order_acquire)) {
        std::function<void()> probe;
        {
            const std::lock_guard lock(g_dispatchProbeMutex);
            // Copied so that the probe runs without the mutex held; it may block or be replaced
            // meanwhile.
            probe = g_dispatchProbe;
        }
        if (probe) {
            probe();
        }
    }
    switch (message.id) {
        case sc::RecvId::exception:
            lf_onSimException(lf_as<sc::RecvException>(message));
            break;
        case sc::RecvId::open:
            lf_onSimOpen(lf_as<sc::RecvOpen>(message));
            break;
        case sc::RecvId::quit:
            lf_onSimulatorLost();
            break;
        case sc::RecvId::event:
            lf_onSimEvent(lf_as<sc::RecvEvent>(message));
            break;
        case sc::RecvId::eventObjectAddRemove:
            lf_onObjectAddRemove(lf_as<sc::RecvEventObjectAddRemove>(message));
            break;
        case sc::RecvId::eventFilename:
            gf_writeLogWarning("New file loaded");
            lf_storeReservedStand();
            gf_exitProgram(ExitReason::Restart, kRestartAfterEventSeconds);
            break;
        case sc::RecvId::eventFrame:
            lf_onFrame(lf_as<sc::RecvEventFrame>(message));
            break;
        case sc::RecvId::simObjectData:
            lf_onSimObjectData(lf_as<sc::RecvSimObjectData>(message));
            break;
        case sc::RecvId::simObjectDataByType:
            lf_onSimObjectDataByType(lf_as<sc::RecvSimObjectData>(message));
            break;
        // The id assigned to a created object is not used: the object is recognised by its
        // callsign in lf_onSimObjectDataByType.
        case sc::RecvId::assignedObjectId:
        case sc::RecvId::clientData:
            break;
        default:
            gf_writeLogString(
                fmt::format("! Unknown Dispatch dwID {}", static_cast<std::uint32_t>(message.id)));
            break;
    }
}

// Withdraws the definitions and event subscriptions while the handle is still valid, then hides
// the handle from other threads and closes it. Without a connection it still updates the panel and
// may ask for the exit.
void lf_closeSimConnect() {
    g_mainWindow.simConnected.store(false);
    lf_repaintConnection();
    if (sc::Handle handle = g_hSimConnect; handle != nullptr) {
        for (const std::uint32_t definition :
             {kDefTitle, kDefAtcModel, kDefOnGround, kDefPosition, kDefUserAircraft, kDefSpoilersThrottle,
              kDefNearGround, kDefStaticCg, kDefLightOnStates}) {
            sc::SimConnect_ClearDataDefinition(handle, definition);
        }
        // Relies on the event ids being consecutive from kEventSim to kEventFlightLoaded; an id
        // outside that range would not be unsubscribed.
        for (std::uint32_t event = kEventSim; event <= kEventFlightLoaded; ++event) {
            sc::SimConnect_UnsubscribeFromSystemEvent(handle, event);
        }
        {
            // Other threads reach the handle only under the mutex; once it is null none can use it.
            const std::lock_guard lock(g_simConnectMutex);
            g_hSimConnect = nullptr;
        }
        if (sc::SimConnect_Close(handle) != sc::kOk) {
            gf_writeLogWarning("SimConnect close failed!");
        }
    }
    if (!g_exiting.load()) {
        gf_writeLogString(fmt::format("{} Flight Simulator no longer connected, {} will stop ...",
                                      gf_utcClockText(), kProductName));
        gf_exitProgram(ExitReason::SimWasClosed, 0);
    }
}

// Notes the stand the user is parked at as the stand of the first park airport entry. It only
// posts the work, since the stand and airport lists belong to the main-loop thread.
void lf_storeReservedStand() {
    gf_postParkWork([] {
        if (!g_userOnGroundKnown.load() || g_userAircraft.groundSpeed > kParkedGroundSpeedKt) {
            return;
        }
        const UserAircraftData user = gf_simUserAircraft();
        const std::string name = gf_standNameAt(user.lat, user.lon);
        if (name.empty() || g_parkAirports.empty()) {
            return;
        }
        ParkAirport& first = g_parkAirports.front();
        // The stand is kept only if the first entry is the airport now loaded, and an unchanged
        // stand causes no save.
        if (first.icao != g_parkAirport.get().icao || first.stand == name) {
            return;
        }
        first.stand = name;
        gf_saveMyParkAirports();
    });
}

// The thread's entry function. No exception may leave it, since that would end the process; so
// each way out is caught here, and even the last steps run under lf_noThrow.
void SimClient(std::stop_token stop) {
    try {
        lf_runSimClient(stop);
    } catch (const UserErrorException& e) {
        // The connection stays open and the running state as it is: nothing is read until a restart.
        lf_noThrow([&] { gf_showError(e.what()); });
    } catch (const std::exception& e) {
        lf_endOnFailure(e.what());
    } catch (...) {
        lf_endOnFailure("Exception in SimClient");
    }
    lf_noThrow([] { lf_storeReservedStand(); });
}

void gf_startSimClient() {
    const std::lock_guard lock(g_simClientThreadMutex);
    // Also closes the connection an earlier thread left open; assigning the new thread alone would
    // join the old one but leak its handle.
    lf_retireSimClient();
    lf_simClientThread() = std::jthread(SimClient);
}

// Only asks the thread to end and does not wait for it. Joining it and closing the connection are
// left to the next start or reset.
void gf_stopSimClient() {
    const std::lock_guard lock(g_simClientThreadMutex);
    std::jthread& thread = lf_simClientThread();
    if (thread.joinable()) {
        thread.request_stop();
    }
}

void gf_resetSimClient() {
    {
        const std::lock_guard lock(g_simClientThreadMutex);
        // Has to come first: the plain globals reset below belong to the SimClient thread and may
        // be written here only once it has been joined.
        lf_retireSimClient();
    }
    gf_resetSimQueues();
    g_simRunning.store(false);
    g_secondTick.store(false);
    g_simTime.store(0);
    g_userHalfSpanNm.store(std::numeric_limits<double>::quiet_NaN());
    g_userTitle.clear();
    g_connectionLost = false;
    g_prevUserLat = 0.0;
    g_prevUserLon = 0.0;
    g_frameCount = 0;
    // The user aircraft is the owner's; a stand still under the user after the restart would else never be
    // shown again.
    gf_postToOwner(gf_resetUserAircraft);
}

}  // namespace orv
