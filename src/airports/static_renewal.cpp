#include "airports/static_renewal.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "airports/live_and_static.h"
#include "airports/park_airport_state.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/shell.h"
#include "liveries/services.h"

namespace orv {

std::vector<StaticStayer> g_staticStayers;
std::vector<StaticToRemove> g_staticsToRemove;

namespace {

constexpr std::int32_t kLastSlot = 47;

AircraftKey g_staticKeyCounter = 0;

bool lf_inState(const StaticAircraft& aircraft, StaticState state) {
    return aircraft.state == static_cast<std::int32_t>(state);
}

// Where a live aircraft stands on the stand of the request or on a neighbour of it, the request waits for
// nothing: it is dropped (logged with LOG).
bool lf_blockedByLive(const ParkRequest& request, const Stand* stand) {
    for (const LiveAircraft& live : g_liveAircraft) {
        if (live.phase != kPhaseToStand && live.phase != kPhaseParked) {
            continue;
        }
        if (live.standId == request.standNumber) {
            if (LOG.value()) {
                gf_writeLogLine(fmt::format("{:8}: no static parking for {}, live aircraft {} standing here",
                                            gf_standLabel(request.standNumber), request.callsign,
                                            live.callsign));
            }
            return true;
        }
        if (stand != nullptr && std::find(stand->neighbours.begin(), stand->neighbours.end(), live.standId) !=
                                    stand->neighbours.end()) {
            if (LOG.value()) {
                gf_writeLogLine(fmt::format(
                    "{:8}: no static parking for {}, live aircraft {} is adjacent at {}, possibly colliding",
                    gf_standLabel(request.standNumber), request.callsign, live.callsign,
                    gf_standLabel(live.standId)));
            }
            return true;
        }
    }
    return false;
}

// The static aircraft's name: the airline and its key, or the option's callsign (or its coupled callsign
// when the aircraft is to be named after the flight that follows), without trailing "_", with one "*".
std::string lf_staticCallsign(const ParkRequest& request, AircraftKey key) {
    if (request.callsign.empty()) {
        return fmt::format("{}{}{}", request.airline, key, "*");
    }
    std::string name = request.nextHalfHour ? request.callsign : request.coupledCallsign;
    while (!name.empty() && name.back() == '_') {
        name.pop_back();
    }
    if (!name.empty() && name.back() == '*') {
        return name;
    }
    return fmt::format("{}{}", name, "*");
}

bool lf_sameAirlineType(const StaticAircraft& aircraft, const ParkRequest& request) {
    return aircraft.airline == request.airline && aircraft.type == request.type;
}

bool lf_optionOf(const StandOption& option, const std::string& airline, const std::string& type) {
    return option.active() && option.airl == airline && option.type == type;
}

// The arrival rule: the aircraft goes when the request's arrival is later than its own; otherwise it stays
// and the request is taken out.
bool lf_staysAgainst(const StaticAircraft& aircraft, std::vector<ParkRequest>& requests,
                     std::vector<ParkRequest>::iterator request, DaySlot now) {
    if (gf_isLaterInWeek(lf_stampBefore(now, request->offset), aircraft.arrival)) {
        return false;
    }
    requests.erase(request);
    return true;
}

// The fit window: an option of the aircraft's airline and type at its stand saw it within the last
// w + 1 half-hours of today, or, when the window reaches back past midnight, at the end of yesterday.
bool lf_withinFitWindow(const StaticAircraft& aircraft, const Stand& stand, DaySlot now) {
    const std::int32_t window = std::min(std::max(g_lastRealPass, g_lastSoftPass), kLastSlot);
    bool todaysOption = false;
    for (const StandOption& option : stand.options) {
        if (!lf_optionOf(option, aircraft.airline, aircraft.type) || option.day != now.day) {
            continue;
        }
        todaysOption = true;
        std::int32_t rest = -1;
        if (testRange(option, now.slot, window, rest)) {
            return true;
        }
    }
    if (!todaysOption || now.slot - window >= 0) {
        return false;
    }
    const std::int32_t yesterday = now.day <= 1 ? 7 : now.day - 1;
    const std::int32_t back = std::min(window - now.slot, 46);
    return std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& option) {
        std::int32_t rest = -1;
        return lf_optionOf(option, aircraft.airline, aircraft.type) && option.day == yesterday &&
               testRange(option, kLastSlot, back, rest);
    });
}

void lf_keepStayer(const StaticAircraft& aircraft) {
    g_staticStayers.push_back({aircraft.callsign, aircraft.coupledCs1, aircraft.coupledCs2,
                               aircraft.registration, aircraft.airline, aircraft.type, aircraft.arrival,
                               aircraft.standId, false});
}

void lf_letGo(const StaticAircraft& aircraft) {
    g_staticsToRemove.push_back({aircraft.callsign, aircraft.standId});
}

// The live aircraft that stays as the trimmed live stayer: the one parked on its stand (its callsign first),
// never one still on its way there.
LiveAircraft* lf_parkedLiveOf(const LiveStayer& stayer) {
    LiveAircraft* firstParked = nullptr;
    for (LiveAircraft& live : g_liveAircraft) {
        if (live.standId != stayer.standNumber || live.phase != kPhaseParked ||
            !live.inState(StaticState::InSim)) {
            continue;
        }
        if (live.callsign == stayer.callsign) {
            return &live;
        }
        if (firstParked == nullptr) {
            firstParked = &live;
        }
    }
    return firstParked;
}

void lf_sortByOffset(bool largestFirst) {
    std::stable_sort(g_parkRequests.begin(), g_parkRequests.end(),
                     [largestFirst](const ParkRequest& a, const ParkRequest& b) {
                         return largestFirst ? a.offset > b.offset : a.offset < b.offset;
                     });
}

// Trims plan and stayers to the wanted count: requests first, then the static stayers that arrived
// earliest, then (unless INITIAL_LOAD_ONLY) the live stayers parked longest.
void lf_trimToWanted(std::int32_t wanted) {
    auto excess =
        static_cast<std::int64_t>(g_parkRequests.size() + g_liveStayers.size() + g_staticStayers.size()) -
        wanted;
    for (; excess > 0; --excess) {
        if (!g_parkRequests.empty()) {
            g_parkRequests.pop_back();
        } else if (!g_staticStayers.empty()) {
            const StaticStayer& stayer = g_staticStayers.back();
            g_staticsToRemove.push_back({stayer.callsign, stayer.standNumber});
            g_staticStayers.pop_back();
        } else if (!INITIAL_LOAD_ONLY.value() && !g_liveStayers.empty()) {
            const LiveStayer stayer = g_liveStayers.back();
            g_liveStayers.pop_back();
            if (LiveAircraft* live = lf_parkedLiveOf(stayer)) {
                gf_removeAircraft(*live);
            }
        } else {
            break;
        }
    }
}

}  // namespace

AircraftKey lf_nextStaticKey() {
    // A key still held by a static aircraft is passed over, so that the simulator's answers for one
    // aircraft never reach another; there are never 9999 static aircraft at once.
    for (AircraftKey tries = 0; tries < kMaxStaticKey; ++tries) {
        g_staticKeyCounter = g_staticKeyCounter >= kMaxStaticKey ? 1 : g_staticKeyCounter + 1;
        const AircraftKey key = g_staticKeyCounter;
        if (std::none_of(g_staticAircraft.begin(), g_staticAircraft.end(),
                         [key](const StaticAircraft& a) { return a.key == key; })) {
            break;
        }
    }
    return g_staticKeyCounter;
}

void gf_setStaticKeyCounterForTests(AircraftKey latest) {
    g_staticKeyCounter = latest;
}

void gf_createNextStatic() {
    if (g_stands.empty() || g_parkRequests.empty()) {
        return;
    }
    const ParkRequest request = std::move(g_parkRequests.back());
    g_parkRequests.pop_back();
    const Stand* stand = gf_findStandByNumber(request.standNumber);
    if (lf_blockedByLive(request, stand)) {
        return;
    }
    if (stand == nullptr) {
        gf_writeLogWarning(fmt::format("stand with id {} not found", gf_standLabel(request.standNumber)));
        return;
    }
    const AircraftKey key = lf_nextStaticKey();
    AircraftIdentity identity;
    identity.airline = request.airline;
    identity.type = request.type;
    identity.callsign = lf_staticCallsign(request, key);
    identity.coupledCs1 = request.callsign;
    identity.coupledCs2 = request.coupledCallsign;
    identity.registration = request.registration;
    AircraftSpec spec(std::move(identity));
    spec.key = key;
    StaticAircraft parked(std::move(spec), stand->number, stand->lat, stand->lon, stand->heading,
                          stand->cargo);
    if (!gf_matchStaticLivery(parked, *stand)) {
        return;
    }
    parked.arrival = lf_stampBefore(g_nowDaySlot.load(), request.offset);
    parked.state = static_cast<std::int32_t>(StaticState::CreationQueued);
    CreateRequest create;
    create.initPosition = {.latitude = stand->lat,
                           .longitude = stand->lon,
                           .altitude = 0.0,
                           .pitch = 0.0,
                           .bank = 0.0,
                           .heading = stand->heading * kRadiansToDegrees,
                           .onGround = 1,
                           .airspeed = 0};
    create.callsign = parked.callsign;
    create.liveryTitle = parked.liveryTitle;
    create.key = key;
    g_staticAircraft.push_back(std::move(parked));
    g_staticCreateQueue.push_back(std::move(create));
}

bool lf_requestOnAdjacentStand(const StaticAircraft& aircraft, double halfSpanNm,
                               std::vector<ParkRequest>& requests, std::int32_t neighbour, DaySlot now,
                               bool& stays) {
    const Stand* next = gf_findStandByNumber(neighbour);
    if (next == nullptr) {
        return false;
    }
    const double apartNm = gf_distanceNm(aircraft.standLat, aircraft.standLon, next->lat, next->lon);
    for (auto request = requests.begin(); request != requests.end(); ++request) {
        if (request->standNumber == neighbour && gf_halfWingspanNm(request->type) + halfSpanNm > apartNm) {
            stays = lf_staysAgainst(aircraft, requests, request, now);
            return true;
        }
    }
    return false;
}

void lf_checkStaticStayer(std::vector<ParkRequest>& requests, const StaticAircraft& aircraft, DaySlot now) {
    if (!lf_inState(aircraft, StaticState::InSim)) {
        return;
    }
    const auto decide = [&](bool stays) { stays ? lf_keepStayer(aircraft) : lf_letGo(aircraft); };
    // Live again.
    for (const std::string* name : {&aircraft.coupledCs1, &aircraft.coupledCs2}) {
        if (!name->empty() && g_rtCallsigns.contains(*name)) {
            decide(false);
            return;
        }
    }
    // A request for its own stand.
    const auto own = std::find_if(requests.begin(), requests.end(),
                                  [&](const ParkRequest& r) { return r.standNumber == aircraft.standId; });
    if (own != requests.end()) {
        if (lf_sameAirlineType(aircraft, *own) &&
            (aircraft.callsign == own->callsign + "*" || aircraft.callsign == own->coupledCallsign + "*")) {
            requests.erase(own);
            decide(true);
            return;
        }
        decide(lf_staysAgainst(aircraft, requests, own, now));
        return;
    }
    const Stand* stand = gf_findStandByNumber(aircraft.standId);
    if (stand == nullptr) {
        decide(false);
        return;
    }
    // A request next door whose wings would meet its own.
    const double halfSpan = gf_halfWingspanNm(aircraft.type);
    for (const std::int32_t neighbour : stand->neighbours) {
        bool stays = false;
        if (lf_requestOnAdjacentStand(aircraft, halfSpan, requests, neighbour, now, stays)) {
            decide(stays);
            return;
        }
    }
    decide(lf_withinFitWindow(aircraft, *stand, now));
}

bool lf_isCoupledStayer(StaticStayer& stayer, DaySlot now, const std::string& name, const Stand& stand,
                        const StandOption& option) {
    if (!option.active() || option.day != now.day || option.cs != name || option.airl != stayer.airline ||
        option.type != stayer.type) {
        return false;
    }
    if (now.slot < kLastSlot) {
        stayer.replace = !option.hh.test(static_cast<std::size_t>(now.slot + 1));
        return true;
    }
    const std::int32_t tomorrow = now.day >= 7 ? 1 : now.day + 1;
    stayer.replace = std::none_of(stand.options.begin(), stand.options.end(), [&](const StandOption& o) {
        return o.active() && o.day == tomorrow && o.airl == stayer.airline && o.type == stayer.type &&
               o.hh.test(0);
    });
    return true;
}

void lf_flagCoupledStayers(DaySlot now) {
    for (StaticStayer& stayer : g_staticStayers) {
        if (stayer.coupledCs2.empty() || stayer.callsign.find(stayer.coupledCs1) == std::string::npos) {
            continue;
        }
        const Stand* stand = gf_findStandByNumber(stayer.standNumber);
        if (stand == nullptr) {
            continue;
        }
        std::string name = stayer.callsign;
        if (!name.empty() && name.back() == '*') {
            name.pop_back();
        }
        for (const StandOption& option : stand->options) {
            if (lf_isCoupledStayer(stayer, now, name, *stand, option)) {
                break;
            }
        }
    }
}

void gf_adjustStaticParking() {
    // 1-2: the day, the callsigns live now, the controls locked, the lists emptied.
    const DaySlot now = lf_logCurrentDay();
    lf_takeRealTrafficParkingData();
    gf_lockParkingControls();
    g_mainWindow.softStandsMark.store(false);
    gf_repaintStrip(PanelStrip::park);
    g_staticsToRemove.clear();
    g_staticStayers.clear();
    g_liveStayers.clear();
    g_parkRequests.clear();
    // 3-5: every option active again, the user's stands blocked, the wanted count.
    for (Stand& stand : g_stands) {
        stand.selected = false;
        stand.blocked = false;
        stand.nextToSelected = false;
        stand.renumberOptions();
    }
    lf_blockReservedAndUserStand();
    const std::int32_t wanted = gf_wantedStaticCount();
    // 6-8: the parked live aircraft that stay, at most the wanted count of them, keep their stands.
    lf_collectLiveStayers();
    if (wanted > 0 && static_cast<std::int64_t>(g_liveStayers.size()) > wanted) {
        const auto excess = static_cast<std::int64_t>(g_liveStayers.size()) - wanted;
        gf_showStatus(fmt::format("Parking adjustments: {} more live ac than wanted", excess), true);
        lf_removeLongestParkedLive(excess);
        g_liveStayers.clear();
        lf_collectLiveStayers();
    }
    for (const LiveStayer& stayer : g_liveStayers) {
        if (Stand* stand = gf_findStandByNumber(stayer.standNumber)) {
            lf_blockAdjacentStands(*stand);
        }
    }
    // 9: what is missing is searched.
    const auto present = static_cast<std::int32_t>(g_liveStayers.size());
    if (wanted - present > 0) {
        lf_findParkPositions(now, wanted, present);
    }
    // 10-13: the static aircraft stay or go; those whose flight leaves come back under the next callsign.
    for (const StaticAircraft& parked : g_staticAircraft) {
        lf_checkStaticStayer(g_parkRequests, parked, now);
    }
    std::stable_sort(g_staticStayers.begin(), g_staticStayers.end(),
                     [now](const StaticStayer& a, const StaticStayer& b) {
                         return lf_halfHoursSince(a.arrival, now) < lf_halfHoursSince(b.arrival, now);
                     });
    lf_flagCoupledStayers(now);
    for (const StaticStayer& stayer : g_staticStayers) {
        if (!stayer.replace) {
            continue;
        }
        // Dated by the stayer's own arrival, so that the new aircraft keeps its place in the arrival order.
        const std::int32_t offset = std::clamp(lf_parkedHalfHours(stayer.arrival, now), 0, kLastSlot);
        g_parkRequests.push_back({stayer.standNumber, offset, stayer.airline, stayer.type, stayer.coupledCs1,
                                  stayer.coupledCs2, stayer.registration, false});
        g_staticsToRemove.push_back({stayer.callsign, stayer.standNumber});
    }
    std::erase_if(g_staticStayers, [](const StaticStayer& stayer) { return stayer.replace; });
    // 14-16: trimmed to the wanted count, the plan ordered for the creation step.
    lf_sortByOffset(false);
    lf_trimToWanted(wanted);
    lf_sortByOffset(true);
    // 17-19: the removals go out; the controls stay locked while requests are left.
    gf_showStatus(fmt::format("Parking adjustments: {} to be removed, {} to be added\n",
                              g_staticsToRemove.size(), g_parkRequests.size()),
                  true);
    while (!g_staticsToRemove.empty()) {
        const StaticToRemove entry = std::move(g_staticsToRemove.back());
        g_staticsToRemove.pop_back();
        const auto parked =
            std::find_if(g_staticAircraft.begin(), g_staticAircraft.end(), [&](const StaticAircraft& a) {
                return a.standId == entry.standNumber &&
                       (lf_inState(a, StaticState::InSim) || lf_inState(a, StaticState::Removing));
            });
        if (parked != g_staticAircraft.end()) {
            gf_removeAircraft(*parked);
        }
    }
    if (!g_parkRequests.empty()) {
        gf_lockParkingControls();
    }
}

}  // namespace orv
