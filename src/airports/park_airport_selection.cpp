/*
 * Picks the park airport from the user's position, loads its stands and gives it up again. A tick
 * either loads the stands an earlier choice asked for, or refreshes the list's distances and then
 * watches the current park airport or looks for one, depending on whether g_parkAirport holds a
 * code. Choosing fills g_parkAirport and raises g_loadStandsRequested; the stands follow on a
 * later tick, once the file's answer has stopped being pending. Leaving empties g_parkAirport,
 * which sends a following tick back to choosing.
 */
#include "airports/park_airport_selection.h"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

#include "airports/airport_fetch.h"
#include "airports/learned_file.h"
#include "airports/live_and_static.h"
#include "airports/park_airport_file.h"
#include "airports/park_airport_list.h"
#include "airports/park_airport_state.h"
#include "airports/stand_lookup.h"
#include "airports/static_parking.h"
#include "airports/static_renewal.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/shell.h"
#include "fleet/services.h"

namespace orv {

GeoPosition g_lastListPosition;

namespace {

constexpr double kClosestAirportNm = 5.0;
constexpr double kStartBestNm = 100.0;
constexpr double kSoftLearningQuality = 45.0;
constexpr std::size_t kSoftLearningStands = 20;

using State = AirportFileAnswer::State;

std::string lf_parkDisplayName() {
    const ParkAirportData park = g_parkAirport.get();
    return Airport::displayName(
        {park.icao, park.iata, park.position.latitude, park.position.longitude, park.elevationFt});
}

GeoPosition lf_userPosition() {
    return {g_userAircraft.lat, g_userAircraft.lon};
}

// Both limits count, and a value equal to its limit is still in sight. Climbing above
// AIRPORT_HEIGHT therefore puts an airport directly below out of sight too, and
// lf_checkParkAirportInSight then leaves it.
bool lf_inSight(double distanceNm) {
    return distanceNm <= AIRPORT_RANGE.value() && g_userAircraft.altAboveGround <= AIRPORT_HEIGHT.value();
}

// The list's distances: all of them, re-sorted, when the user moved and flies without a DESTINATION; the
// first entry's alone otherwise, so that the airport that may be chosen always has its distance of now.
void lf_updateListDistances(const GeoPosition& user) {
    if (g_parkAirports.empty()) {
        return;
    }
    const bool moved =
        user.latitude != g_lastListPosition.latitude || user.longitude != g_lastListPosition.longitude;
    if (moved) {
        g_lastListPosition = user;
    }
    if (moved && DESTINATION.value().empty()) {
        for (ParkAirport& entry : g_parkAirports) {
            entry.distance = gf_distanceNm(user.latitude, user.longitude, entry.lat, entry.lon);
        }
        g_parkAirports.sort(
            [](const ParkAirport& a, const ParkAirport& b) { return a.distance < b.distance; });
        return;
    }
    ParkAirport& first = g_parkAirports.front();
    first.distance = gf_distanceNm(user.latitude, user.longitude, first.lat, first.lon);
}

// The nearest stand of the airport's file to the position, in nm (100 without a file or stand); false while
// the file's look-up is under way.
bool lf_nearestStandOf(const Airport& airport, double lat, double lon, double& distanceNm,
                       std::string& standId) {
    const AirportFileAnswer answer = gf_airportFileAnswer(airport.code);
    if (answer.state == State::pending) {
        return false;
    }
    distanceNm =
        answer.state == State::found ? lf_nearestStandInFile(answer.readable, lat, lon, standId) : 100.0;
    return true;
}

// The live aircraft that stand on or use a stand of the park airport: taken out of the simulator when the
// park airport is left (the engine cannot keep them once their stands are gone).
bool lf_usesAStand(const LiveAircraft& aircraft) {
    switch (aircraft.phase) {
        case kPhasePushBack:
        case kPhaseLeavingStand:
        case kPhaseTaxi:
        case kPhaseTakeOff:
        case kPhaseParked:
            return true;
        default:
            return false;
    }
}

void lf_releaseLiveStands() {
    // Cancelling a queued creation erases its record and moves another into its place: visited by key.
    std::vector<AircraftKey> keys;
    for (const LiveAircraft& aircraft : g_liveAircraft) {
        if (lf_usesAStand(aircraft)) {
            keys.push_back(aircraft.key);
        }
    }
    // Searches anew on each call, because a pointer from before a cancellation may refer to
    // another record by then; null when the key is gone.
    const auto byKey = [](AircraftKey key) {
        const auto found = std::find_if(g_liveAircraft.begin(), g_liveAircraft.end(),
                                        [key](const LiveAircraft& a) { return a.key == key; });
        return found == g_liveAircraft.end() ? nullptr : &*found;
    };
    const LiveEngineOperations& engine = gf_liveEngineOperations();
    for (const AircraftKey key : keys) {
        LiveAircraft* aircraft = byKey(key);
        if (aircraft == nullptr || !lf_usesAStand(*aircraft)) {
            continue;
        }
        // The stand data is wiped whatever the state; a record neither in the simulator nor queued
        // for creation is otherwise left as it is.
        aircraft->standLat = 0.0;
        aircraft->standLon = 0.0;
        aircraft->standHeading = 0.0;
        aircraft->standId = 0;
        aircraft->atCargoStand = false;
        if (aircraft->inState(StaticState::InSim)) {
            gf_removeAircraft(*aircraft);
        } else if (aircraft->inState(StaticState::CreationQueued)) {
            // A copy, since the cancellation can erase the record that owns the string.
            const std::string callsign = aircraft->callsign;
            // Without a cancel function, or when it returns false, the creation may still go
            // through. The record is looked up once more and marked, so that the aircraft can be
            // taken out once it exists.
            if (engine.cancelQueuedLiveCreation == nullptr || !engine.cancelQueuedLiveCreation(callsign)) {
                if (LiveAircraft* onItsWay = byKey(key)) {
                    onItsWay->removeWhenCreated = true;
                }
            }
        }
    }
}

}  // namespace

std::optional<Airport> gf_closestAirport(double lat, double lon, bool* pending) {
    if (pending != nullptr) {
        *pending = false;
    }
    const Airport* best = nullptr;
    const Airport* neighbour = nullptr;
    double bestNm = kStartBestNm;
    // neighbour is the airport that was best just before the final one, so it depends on the
    // list's order. Distances of 4, 3 and 2 nm in that order end with best at 2 and neighbour at
    // 3; with the 2 nm airport first, neighbour stays null and no file is looked up.
    for (const Airport& airport : g_airports) {
        const double distanceNm = gf_distanceNm(lat, lon, airport.lat, airport.lon);
        if (distanceNm <= kClosestAirportNm && distanceNm < bestNm) {
            neighbour = best;
            best = &airport;
            bestNm = distanceNm;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    if (neighbour == nullptr) {
        return *best;
    }
    double bestStandNm = 0.0;
    double neighbourStandNm = 0.0;
    std::string bestStand;
    std::string neighbourStand;
    const bool bestKnown = lf_nearestStandOf(*best, lat, lon, bestStandNm, bestStand);
    const bool neighbourKnown = lf_nearestStandOf(*neighbour, lat, lon, neighbourStandNm, neighbourStand);
    if (!bestKnown || !neighbourKnown) {
        if (pending != nullptr) {
            *pending = true;
        }
        return std::nullopt;
    }
    gf_writeLogString(fmt::format("Airport {} is closest, neighbour is {}", best->code, neighbour->code));
    // An airport without a file counts as 100 nm here, so it loses to a neighbour with a stand
    // close by, and two such airports tie, which keeps the nearest. With stands at 0.30 nm for
    // best and 0.05 nm for neighbour, the neighbour is returned and its distance logged as 93
    // meters.
    if (bestStandNm <= neighbourStandNm) {
        return *best;
    }
    gf_writeLogString(
        fmt::format("Airport {} is closest, but stand {} at neighbouring airport {} is closest at {:.0F} "
                    "meters ...",
                    best->code, neighbourStand, neighbour->code, neighbourStandNm * kMetresPerNm));
    return *neighbour;
}

bool lf_setParkAirport(const std::string& icao) {
    const std::optional<Airport> airport = gf_findAirport(icao);
    if (!airport) {
        return false;
    }
    g_parkAirport.set({airport->code, airport->iata, {airport->lat, airport->lon}, airport->alt});
    gf_writeLogString(fmt::format("The park airport is {}", Airport::displayName(*airport)));
    return true;
}

// On the ground the airport needs a found file before it is taken. In the air its code only has to
// be in the airport list, and a missing file shows up when the stands are loaded. showMessage is
// passed on from the ground branch alone.
void lf_selectParkAirport(const GeoPosition& user, bool showMessage) {
    if (g_userOnGround.load()) {
        bool pending = false;
        const std::optional<Airport> closest = gf_closestAirport(user.latitude, user.longitude, &pending);
        if (pending) {
            return;  // asked again at the next tick, when the files are known
        }
        if (!closest) {
            gf_showStatus("User aircraft on the ground, no airport in sight", true);
            return;
        }
        // gf_closestAirport asks for files only when there is a neighbour to compare, so a single
        // candidate's file can still be pending here.
        const AirportFileAnswer file = gf_airportFileAnswer(closest->code);
        if (file.state == State::pending) {
            return;
        }
        if (file.state == State::found) {
            gf_writeLogString(fmt::format("User aircraft on the ground at {}", closest->code));
            lf_setParkAirport(closest->code);
            g_loadStandsRequested = true;
            lf_startStaticParking(showMessage);
        } else {
            gf_showStatus(
                fmt::format("User aircraft on the ground at {}, no airport file found", closest->code), true);
        }
        return;
    }
    DESTINATION.enable();
    if (g_parkAirports.empty()) {
        return;
    }
    const ParkAirport first = g_parkAirports.front();
    // The order matters: lf_setParkAirport changes g_parkAirport, so it may run only after the
    // sight test has passed.
    if (lf_inSight(first.distance) && lf_setParkAirport(first.icao)) {
        gf_showStatus(fmt::format("{} in sight at {:.1F} nm", first.icao, first.distance), true);
        g_loadStandsRequested = true;
        lf_startStaticParking(false);
    }
}

void lf_checkParkAirportInSight(const GeoPosition& user) {
    if (g_userOnGround.load()) {
        return;
    }
    const ParkAirportData park = g_parkAirport.get();
    const double parkNm = gf_distanceNm(user, park.position);
    if (lf_inSight(parkNm)) {
        if (g_parkAirports.empty()) {
            return;
        }
        const ParkAirport& first = g_parkAirports.front();
        // Leaves only for another airport that is in sight and no farther than the park airport:
        // with the park airport at 12 nm, a first entry at 8 nm ends it, one at 15 nm does not.
        // The new one is not taken here; with g_parkAirport empty, a following tick's
        // lf_selectParkAirport can choose it.
        if (first.icao == park.icao || !lf_inSight(first.distance) || first.distance > parkNm) {
            return;
        }
        gf_writeLogString(
            fmt::format("\n{} {} is in sight ({:.1F} nm), parked aircraft at {} will be removed first",
                        gf_timeOfDay(), first.icao, first.distance, lf_parkDisplayName()));
        gf_leaveParkAirport();
        return;
    }
    gf_writeLogString(fmt::format("\n{} {} is out of sight ({:.1F} nm), parked aircraft will be removed",
                                  gf_timeOfDay(), lf_parkDisplayName(), parkNm));
    gf_leaveParkAirport();
}

std::string gf_loadParkAirportStands() {
    g_stands.clear();
    const ParkAirportData park = g_parkAirport.get();
    const AirportFileAnswer file = gf_airportFileAnswer(park.icao);
    std::string error;
    if (file.state != State::found) {
        error = fmt::format("{} not found", park.icao);
    } else {
        g_parkAirportInfo = {};
        error = gf_readApf(file.location, file.readable, g_parkAirportInfo, g_parkQuality);
    }
    if (error.empty()) {
        // One shortfall is enough: quality 60 with 12 stands allows soft learning, as does the
        // quality of -1 that stands for none. Quality 45 with 20 stands meets both limits and
        // rules it out.
        if (g_parkQuality.Qf_real < kSoftLearningQuality || g_stands.size() < kSoftLearningStands) {
            g_softLearningAllowed = true;
            LEARN_SOFT.enable();
        } else {
            g_softLearningAllowed = false;
            if (LEARN_SOFT.value()) {
                // For this airport only: not saved, but kept in its learned file.
                LEARN_SOFT.set(false);
                LEARN_SOFT.showValue();
                LEARN_SOFT.setEnabled(false);
                g_parkParamsChanged = true;
            }
        }
        if (g_userStateKnown.load()) {
            const std::string stand = gf_standNameAt(g_userAircraft.lat, g_userAircraft.lon);
            if (!g_parkAirports.empty() && g_parkAirports.front().icao == park.icao) {
                // An empty name must not wipe the stand remembered from an earlier visit, and an
                // unchanged one saves a file write.
                if (!stand.empty() && stand != g_parkAirports.front().stand) {
                    g_parkAirports.front().stand = stand;
                    gf_saveMyParkAirports();
                }
            } else {
                // The distance of 0 holds only until lf_updateListDistances next runs. The entry
                // goes in before the save, which writes the front of the list and needs one.
                g_parkAirports.push_front(
                    {park.icao, stand, park.position.latitude, park.position.longitude, 0.0});
                gf_saveMyParkAirports();
            }
        }
        g_stands.shrink_to_fit();
        const ParkAirport* first = !g_parkAirports.empty() && g_parkAirports.front().icao == park.icao
                                       ? &g_parkAirports.front()
                                       : nullptr;
        // Reserved only when the stands just loaded contain the name. A name they lack clears the
        // reservation and sets reservedStandFound to false; with no name at all that flag keeps
        // its value.
        if (first != nullptr && !first->stand.empty() && gf_findStandByName(first->stand) != nullptr) {
            g_reservedStand.set(first->stand);
            g_mainWindow.reservedStandFound.store(true);
        } else {
            g_reservedStand.clear();
            if (first != nullptr && !first->stand.empty()) {
                g_mainWindow.reservedStandFound.store(false);
            }
        }
    }
    g_mainWindow.standsLoaded.store(error.empty());
    g_mainWindow.parkAirportName.set(g_parkAirportInfo.airport_name);
    gf_repaintStrip(PanelStrip::park);
    g_learnedUpdates = 0;
    return error;
}

void lf_clearParkAirport() {
    // No calculation follows that would take the callsigns over: the collection must not run on.
    if (g_renewalCallsigns.collecting()) {
        static_cast<void>(g_renewalCallsigns.take());
    }
    // The save has to come before g_parkAirport and g_stands are emptied below. It is skipped
    // while no stands are loaded, whatever the change flag and the count say.
    if (g_parkStandsLoaded.load() && (g_parkParamsChanged.load() || g_learnedUpdates > 0)) {
        lf_saveParkAirportFile();
        g_learnedUpdates = 0;
    }
    g_parkApfHandmade = false;
    g_parkStandsLoaded.store(false);
    g_parkRtTrafficWeek = 0;
    FLUSH_STATIC.setEnabled(false);
    parking_percentage.setEnabled(false);
    g_parkAirport.clear();
    gf_setParkElevationReference(std::nullopt);
    if (g_mainWindow.standUpdates.exchange(0) != 0) {
        gf_repaintStrip(PanelStrip::park);
    }
    g_staticsToRemove.clear();
    g_parkRequests.clear();
    g_stands.clear();
    gf_noteNewStandList();
    g_mainWindow.standsLoaded.store(false);
    g_mainWindow.parkAirportName.clear();
    g_mainWindow.parkAirportPublisher.clear();
    g_mainWindow.handmadeFile.store(false);
    gf_repaintStrip(PanelStrip::park);
}

// The aircraft go while the stands still exist: lf_clearParkAirport empties g_stands and
// g_parkAirport, so it follows the removals. The requests are dropped first, since they belong to
// stands about to vanish.
void gf_leaveParkAirport() {
    g_parkRequests.clear();
    gf_removeAllStatic();
    lf_releaseLiveStands();
    lf_clearParkAirport();
    if (MAX_LIVE.value() != g_userMaxLive.load()) {
        MAX_LIVE.set(g_userMaxLive.load());
        MAX_LIVE.showValue();
        if (const auto applyMaxLive = gf_liveEngineOperations().applyMaxLive) {
            applyMaxLive();
        }
    }
}

void gf_parkAirportTick(bool showMessage) {
    if (g_parkingControlsLocked.load() && g_parkRequests.empty()) {
        gf_unlockParkingControls();
        gf_clearStatus();
        gf_countParkedStatic(true);
        gf_countParkedLive(true);
    }
    if (g_loadStandsRequested) {
        if (gf_airportFileAnswer(g_parkAirport.get().icao).state == State::pending) {
            return;  // the file is still on its way: loaded at a later tick
        }
        gf_clearStatus();
        // Lowered before the load, so a failure is not retried by itself: the park airport is
        // cleared and has to be chosen anew.
        g_loadStandsRequested = false;
        const std::string error = gf_loadParkAirportStands();
        if (!error.empty()) {
            gf_showStatus(error, true);
            lf_clearParkAirport();
        } else {
            gf_calculateStaticParking();
        }
        DESTINATION.enable();
        return;
    }
    const GeoPosition user = lf_userPosition();
    if (!lf_positionIsSet(user.latitude, user.longitude)) {
        return;
    }
    // Must precede both calls below: in the air they judge sight by the first entry's stored
    // distance, which would otherwise be that of an earlier tick.
    lf_updateListDistances(user);
    if (!g_parkAirport.get().icao.empty()) {
        lf_checkParkAirportInSight(user);
    } else {
        lf_selectParkAirport(user, showMessage);
    }
}

}  // namespace orv
