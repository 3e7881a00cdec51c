/*
 * Plans which stands receive static aircraft by turning learned stand options into the requests of
 * g_parkRequests. A calculation clears the old plan and the marks on the stands, blocks the
 * reserved stand and the user's, works out the wanted count, then searches real options and, if
 * these fall short, soft ones. Each search goes back from the present half-hour one pass at a time
 * until enough stands are selected or MAX_FIT is reached. The marks on the stands carry the state
 * between passes, and one index built by the outermost search speeds them all up, so stands and
 * static aircraft must not change meanwhile.
 */
#include "airports/static_parking.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <random>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "airports/live_and_static.h"
#include "airports/park_airport_state.h"
#include "airports/stand_lookup.h"
#include "airports/static_renewal.h"
#include "core/geodesy.h"
#include "core/log.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/text.h"
#include "liveries/services.h"

namespace orv {

std::vector<ParkRequest> g_parkRequests;
std::set<std::string, std::less<>> g_rtCallsigns;
// The pass at which the last real search stopped, counted in half-hours before now.
std::int32_t g_lastRealPass = 0;
// -1 means that no soft search has followed the last real one.
std::int32_t g_lastSoftPass = -1;

namespace {

constexpr std::int32_t kSlotsPerDay = 48;
constexpr std::size_t kCandidateRoom = 256;

std::int32_t lf_roundPercent(double value) {
    return static_cast<std::int32_t>(std::lround(value));
}

// Gives the end of a half-hour in hours: slot 0 gives 0.5 and slot 47 gives 24.0. A pass number
// works the same way, so pass 0 reads as a fit of 0.5 hours.
float lf_hours(std::int32_t halfHours) {
    return static_cast<float>(halfHours) * 0.5F + 0.5F;
}

// What the passes look up again and again, taken once per search: stands by number, the first static
// aircraft in the simulator on each stand (for the clash with a neighbour), the static aircraft of each
// stand (for keeping the present aircraft), half wingspans by type, and per stand the union of the slots of
// its active options by kind and weekday (0: any weekday), so that a stand without anything in a pass's
// half-hour is passed over at once. The stands and the static aircraft do not change while a search runs,
// except the options it deactivates itself, whose stand's slots are taken again.
class SearchIndex {
  public:
    // Must run before any other method, since the range test of the stand numbers and the arrays
    // behind it get their size here. The wingspans by type are kept over a rebuild, as they depend
    // on neither list.
    void build() {
        m_standByNumber.clear();
        m_parkedOn.clear();
        m_staticsOn.clear();
        std::int32_t highest = 0;
        for (const Stand& stand : g_stands) {
            highest = std::max(highest, stand.number);
        }
        // The arrays are indexed by the stand number itself, hence one more than the highest.
        // Without stands they still have one entry, holding -1.
        m_standByNumber.assign(static_cast<std::size_t>(highest) + 1, -1);
        m_parkedOn.assign(m_standByNumber.size(), {});
        m_staticsOn.assign(m_standByNumber.size(), {});
        m_slots.assign(g_stands.size(), {});
        for (std::size_t i = 0; i < g_stands.size(); ++i) {
            const std::int32_t number = g_stands[i].number;
            // When stands share a number the first one keeps it; negative numbers are left out.
            if (number >= 0 && m_standByNumber[static_cast<std::size_t>(number)] < 0) {
                m_standByNumber[static_cast<std::size_t>(number)] = static_cast<std::int32_t>(i);
            }
            takeSlots(i);
        }
        for (std::size_t i = 0; i < g_staticAircraft.size(); ++i) {
            const StaticAircraft& parked = g_staticAircraft[i];
            if (!hasNumber(parked.standId)) {
                continue;
            }
            const auto number = static_cast<std::size_t>(parked.standId);
            m_staticsOn[number].push_back(i);
            // Aircraft in other states are listed for the stand above but do not count for the
            // wing clash.
            if (parked.state == static_cast<std::int32_t>(StaticState::InSim) &&
                !m_parkedOn[number].present) {
                m_parkedOn[number] = {true, halfSpan(parked.type), {parked.standLat, parked.standLon}};
            }
        }
    }

    // The slots of the active options of the stand (by its place in g_stands), taken again.
    void takeSlots(std::size_t standIndex) {
        auto& slots = m_slots[standIndex];
        slots = {};
        for (const StandOption& option : g_stands[standIndex].options) {
            // The kind and the day serve as array indexes below, so an option outside their ranges
            // must be dropped here.
            if (!option.active() || (option.real != kRealKind && option.real != kSoftKind) ||
                option.day < 1 || option.day > 7) {
                continue;
            }
            // The 48 half-hours of a day fit into one 64-bit word, which makes the later test a
            // single shift.
            const std::uint64_t bits = option.hh.to_ullong();
            auto& byDay = slots[static_cast<std::size_t>(option.real)];
            byDay[static_cast<std::size_t>(option.day)] |= bits;
            byDay[0] |= bits;
        }
    }

    // Whether some active option of the kind on that weekday (0: any) has the slot set.
    [[nodiscard]] bool mayHave(std::size_t standIndex, std::int32_t kind, std::int32_t day,
                               std::int32_t slot) const {
        // The union does not tell which option has the slot, so true still calls for a walk over
        // the options, while false settles the matter. The slot must lie in 0 to 47.
        const std::uint64_t bits =
            m_slots[standIndex][static_cast<std::size_t>(kind)][static_cast<std::size_t>(day)];
        return ((bits >> static_cast<unsigned>(slot)) & 1U) != 0;
    }

    // Some neighbour stand has a static aircraft in the simulator.
    [[nodiscard]] bool mayClash(const Stand& stand) const {
        // A cheap test made once per stand; when it is false, the distance test for each option
        // can be left out.
        return std::any_of(stand.neighbours.begin(), stand.neighbours.end(), [&](std::int32_t neighbour) {
            return hasNumber(neighbour) && m_parkedOn[static_cast<std::size_t>(neighbour)].present;
        });
    }

    // Placing an option of this type at the stand would make its wings meet those of a static aircraft in
    // the simulator on a neighbour stand.
    bool clashes(const Stand& stand, const std::string& type) {
        for (const std::int32_t neighbour : stand.neighbours) {
            if (!hasNumber(neighbour)) {
                continue;
            }
            const Parked& parked = m_parkedOn[static_cast<std::size_t>(neighbour)];
            // The distance runs from where the neighbour is really parked to the centre of this
            // stand. Half wingspans of 18 m and 17 m clash at 34 m, but not at exactly 35 m.
            if (parked.present && parked.halfSpanNm + halfSpan(type) >
                                      gf_distanceNm(parked.position, GeoPosition{stand.lat, stand.lon})) {
                return true;
            }
        }
        return false;
    }

    // The static aircraft on the stand, in list order.
    [[nodiscard]] const std::vector<std::size_t>& staticsOn(std::int32_t number) const {
        // A static empty list, so that a reference can be returned for an unknown number as well.
        // A reference into the index holds until the next build.
        static const std::vector<std::size_t> none;
        return hasNumber(number) ? m_staticsOn[static_cast<std::size_t>(number)] : none;
    }

    // The stand's place in g_stands; -1 when no stand has the number.
    [[nodiscard]] std::int32_t standIndexOf(std::int32_t number) const {
        return hasNumber(number) ? m_standByNumber[static_cast<std::size_t>(number)] : -1;
    }

    // Looks each type up once and remembers the result, because the clash test asks for the same
    // types over and over.
    double halfSpan(const std::string& type) {
        const auto known = m_halfSpans.find(type);
        if (known != m_halfSpans.end()) {
            return known->second;
        }
        const double span = gf_halfWingspanNm(type);
        m_halfSpans.emplace(type, span);
        return span;
    }

  private:
    struct Parked {
        bool present = false;
        double halfSpanNm = 0.0;
        GeoPosition position;
    };
    // True means only that the arrays may be indexed with the number; a gap in the numbering
    // passes too, so the entry can still be -1 or empty.
    [[nodiscard]] bool hasNumber(std::int32_t number) const {
        return number >= 0 && static_cast<std::size_t>(number) < m_standByNumber.size();
    }

    // Place in g_stands by stand number, -1 where no stand has it. Its size is the valid range for
    // the two arrays that follow.
    std::vector<std::int32_t> m_standByNumber;
    std::vector<Parked> m_parkedOn;
    std::vector<std::vector<std::size_t>> m_staticsOn;
    // By place in g_stands, then kind, then weekday with 0 for the union of all seven; bit n
    // stands for half-hour n.
    std::vector<std::array<std::array<std::uint64_t, 8>, 2>> m_slots;
    std::unordered_map<std::string, double> m_halfSpans;
};

// The index of the search under way; lf_searchStands called on its own builds one for its pass.
SearchIndex* g_searchIndex = nullptr;

// Holds the index for the lifetime of a search. The outermost object builds and publishes its own,
// and those created further in find it there and reuse it, so a search over many passes builds
// once.
class ActiveSearchIndex {
  public:
    ActiveSearchIndex() : m_outer(g_searchIndex) {
        if (m_outer == nullptr) {
            m_index.build();
            g_searchIndex = &m_index;
        }
    }
    ~ActiveSearchIndex() {
        // Only the object that published its index withdraws it, so an inner search ending early
        // does not take it from the outer one. The next search then builds from the current lists.
        if (m_outer == nullptr) {
            g_searchIndex = nullptr;
        }
    }
    // g_searchIndex may point into this object, so a copy would withdraw an index that is still in
    // use.
    ActiveSearchIndex(const ActiveSearchIndex&) = delete;
    ActiveSearchIndex& operator=(const ActiveSearchIndex&) = delete;
    SearchIndex& index() { return *g_searchIndex; }

  private:
    SearchIndex* m_outer;
    SearchIndex m_index;
};

std::int32_t lf_selectedCount() {
    return static_cast<std::int32_t>(
        std::count_if(g_stands.begin(), g_stands.end(), [](const Stand& s) { return s.selected; }));
}

// Empty names never match; otherwise two records that both lack a callsign would pass for the same
// aircraft.
bool lf_equalsNonEmpty(const std::string& a, const std::string& b) {
    return !a.empty() && a == b;
}

// A callsign counts as live in its plain form or with an underscore appended: ABC12 is found as
// ABC12 or ABC12_.
bool lf_reportedLive(const std::string& callsign) {
    return !callsign.empty() && (g_rtCallsigns.contains(callsign) || g_rtCallsigns.contains(callsign + "_"));
}

// The chosen option names an aircraft that is already planned, live now, or staying.
bool lf_sameAircraftPlacedOrLive(const StandOption& option, const std::vector<ParkRequest>& found) {
    if (lf_reportedLive(option.cs) || lf_reportedLive(option.coupledCs)) {
        return true;
    }
    // The finds of this pass count as planned too: one aircraft at two stands at once is no plan.
    for (const std::vector<ParkRequest>* list : {&std::as_const(g_parkRequests), &found}) {
        if (lf_findBySameNames(list->begin(), list->end(), option) != list->end()) {
            return true;
        }
    }
    return std::any_of(g_liveStayers.begin(), g_liveStayers.end(), [&](const LiveStayer& stayer) {
        return lf_equalsNonEmpty(stayer.callsign, option.cs) ||
               lf_equalsNonEmpty(stayer.callsign, option.coupledCs);
    });
}

// The aircraft of the option is also recorded at the stand in the half-hour after now.
bool lf_nextHalfHourFlag(const Stand& stand, const StandOption& option, DaySlot now) {
    // The stamp is the present one and not that of the pass, so even an option found several
    // half-hours back is judged by what follows now.
    if (option.coupledCs.empty()) {
        return true;
    }
    const DaySlot next = gf_nextSlot(now);
    if (next.day == now.day) {
        return option.hh.test(static_cast<std::size_t>(next.slot));
    }
    // An option covers one weekday, so from slot 47 the search moves to the options of the next
    // day with the same airline and type, and to their slot 0.
    return std::any_of(stand.options.begin(), stand.options.end(), [&](const StandOption& o) {
        return o.ordinal > 0 && o.day == next.day && o.airl == option.airl && o.type == option.type &&
               o.hh.test(0);
    });
}

// With RANDOM and several candidates, the option of the static aircraft already on the stand comes first,
// so that a renewal keeps it there; otherwise the candidates are shuffled.
void lf_orderCandidates(const Stand& stand, std::vector<std::int32_t>& candidates, const SearchIndex& index) {
    if (candidates.size() < 2 || !gf_randomOn()) {
        return;
    }
    for (const std::size_t i : index.staticsOn(stand.number)) {
        const StaticAircraft& parked = g_staticAircraft[i];
        for (const StandOption& option : stand.options) {
            // Static aircraft carry the callsign of their option with an asterisk appended, so it
            // is added for the comparison.
            if ((parked.callsign == option.cs + "*" || parked.callsign == option.coupledCs + "*") &&
                parked.airline == option.airl && parked.type == option.type) {
                // Only the first candidate is read afterwards, so replacing it is enough and the
                // rest need no order.
                candidates.front() = option.ordinal;
                return;
            }
        }
    }
    std::shuffle(candidates.begin(), candidates.end(), g_rng);
}

// One stand in one pass: a request for it in `found`, or nothing.
void lf_searchStand(std::size_t standIndex, DaySlot now, std::int32_t kind, std::int32_t pass, DaySlot seen,
                    std::vector<std::int32_t>& candidates, std::vector<ParkRequest>& found,
                    SearchIndex& index) {
    Stand& stand = g_stands[standIndex];
    // The marks set by earlier finds of this search keep a stand from being used twice, and its
    // neighbours from being filled beside it.
    if (stand.blocked || stand.selected || stand.nextToSelected || (stand.heli && !HELICOPTERS.value())) {
        return;
    }
    const bool anyDay = WEEK.value();
    // With WEEK the union over all weekdays is asked, otherwise just the weekday of the pass. Most
    // of the saving comes from leaving here before any option is looked at.
    if (!index.mayHave(standIndex, kind, anyDay ? 0 : seen.day, seen.slot)) {
        return;
    }
    candidates.clear();
    const auto slot = static_cast<std::size_t>(seen.slot);
    const bool mayClash = index.mayClash(stand);
    for (const StandOption& option : stand.options) {
        if (option.ordinal != 0 && option.real == kind && (anyDay || option.day == seen.day) &&
            option.hh.test(slot) && !(mayClash && index.clashes(stand, option.type))) {
            candidates.push_back(option.ordinal);
        }
    }
    if (candidates.empty()) {
        return;
    }
    lf_orderCandidates(stand, candidates, index);
    const auto chosen = std::find_if(stand.options.begin(), stand.options.end(), [&](const StandOption& o) {
        return o.ordinal > 0 && o.ordinal == candidates.front();
    });
    if (chosen == stand.options.end()) {
        return;
    }
    if (lf_sameAircraftPlacedOrLive(*chosen, found)) {
        // Inactive until the next renewal renumbers the options; the stand waits for its others.
        chosen->ordinal = 0;
        // The slots must be taken again, or the index would go on reporting half-hours that only
        // the deactivated option had.
        index.takeSlots(standIndex);
        return;
    }
    ParkRequest request{stand.number, pass,
                        chosen->airl, chosen->type,
                        chosen->cs,   chosen->coupledCs,
                        chosen->reg,  lf_nextHalfHourFlag(stand, *chosen, now)};
    // The request first: when it cannot be added, no mark is left behind.
    found.push_back(std::move(request));
    // Comes before the next stand is searched, because that stand's own test reads the marks made
    // here.
    lf_blockAdjacentStands(stand);
}

}  // namespace

// Steps back over one midnight at most, so the offset must not exceed the slot by more than 48.
// Day 1, slot 2 with an offset of 5 gives slot -3, which becomes slot 45 of day 7.
DaySlot lf_stampBefore(DaySlot stamp, std::int32_t offset) {
    DaySlot before{stamp.day, stamp.slot - offset};
    if (before.slot < 0) {
        before.slot += kSlotsPerDay;
        before.day = stamp.day <= 1 ? 7 : stamp.day - 1;
    }
    return before;
}

// Besides returning the count this updates the figures in the main window. A custom percentage of
// 0 or more replaces the general one; a negative one leaves it in force.
std::int32_t gf_wantedStaticCount() {
    const std::int32_t percent = CUSTOM_PARKING_PERCENTAGE.value() >= 0 ? CUSTOM_PARKING_PERCENTAGE.value()
                                                                        : parking_percentage.value();
    const auto stands = static_cast<std::int32_t>(g_stands.size());
    std::int32_t count = 1;
    // Small airports get one aircraft instead of a rounded share: 3 stands at 40% give 1, at 50%
    // they give 1.5, rounded to 2. With 20 stands, 35% gives 7. Without any stands the count is
    // still 1, and the search then finds nothing.
    if (stands > 3 || (stands > 1 && percent >= 50)) {
        count = lf_roundPercent(static_cast<double>(percent) * stands / 100.0);
    }
    std::int32_t wanted = count;
    std::int32_t shownPercent = percent;
    // The custom maximum can only lower the count, and the percentage shown follows it: a maximum
    // of 5 against a count of 7 at 20 stands gives 5 and 25%.
    if (CUSTOM_MAX_PARK.value() != CUSTOM_MAX_PARK.defaultValue()) {
        wanted = std::min(CUSTOM_MAX_PARK.value(), count);
        shownPercent = stands == 0 ? 0 : lf_roundPercent(wanted * 100.0 / stands);
    }
    g_mainWindow.maxPark.store(wanted);
    g_mainWindow.maxParkPercent.store(shownPercent);
    gf_repaintStrip(PanelStrip::park);
    return wanted;
}

// Starts the collection of live callsigns that lf_takeRealTrafficParkingData later picks up, so it
// has to come before the calculation, with time in between for callsigns to arrive.
void lf_startStaticParking(bool showStatus) {
    gf_lockParkingControls();
    g_renewalCallsigns.start();
    if (showStatus) {
        gf_showStatus("Calculating static parked aircraft ...", false);
    }
}

void lf_takeRealTrafficParkingData() {
    g_rtCallsigns.clear();
    // The collector stops and hands its set over under its lock: no insertion is half-way.
    g_rtCallsigns = g_renewalCallsigns.take();
}

DaySlot lf_logCurrentDay() {
    const DaySlot now = gf_dayAndSlot();
    gf_writeLogString(fmt::format("\n{} (utc) It is day {} ({}), {} hours", gf_timeOfDay(), now.day,
                                  gf_dayName(now.day), gf_floatText(lf_hours(now.slot))));
    return now;
}

// Must follow the clearing of the marks in gf_calculateStaticParking and precede the search, which
// passes over blocked stands.
void lf_blockReservedAndUserStand() {
    const std::string reserved = g_reservedStand.get();
    if (Stand* stand = reserved.empty() ? nullptr : gf_findStandByName(reserved)) {
        stand->blocked = true;
    }
    const std::string underUser = gf_standNameAt(g_userAircraft.lat, g_userAircraft.lon);
    if (!underUser.empty() && underUser != reserved) {
        if (Stand* stand = gf_findStandByName(underUser)) {
            stand->blocked = true;
        }
    }
}

// One shared name is enough. The option's coupled callsign is compared as well, since the aircraft
// may have been planned under it; without a match the result is `last`.
std::vector<ParkRequest>::const_iterator lf_findBySameNames(std::vector<ParkRequest>::const_iterator first,
                                                            std::vector<ParkRequest>::const_iterator last,
                                                            const StandOption& option) {
    return std::find_if(first, last, [&](const ParkRequest& request) {
        return lf_equalsNonEmpty(request.callsign, option.cs) ||
               lf_equalsNonEmpty(request.callsign, option.coupledCs) ||
               lf_equalsNonEmpty(request.registration, option.reg);
    });
}

// Removes `count` requests, taken at random with RANDOM and otherwise from the end, where the
// stands latest in the list are. A count of zero or less removes nothing but still shuffles.
void lf_shuffleAndTrim(std::int64_t count, std::vector<ParkRequest>& requests) {
    if (gf_randomOn()) {
        std::shuffle(requests.begin(), requests.end(), g_rng);
    }
    for (; count > 0 && !requests.empty(); --count) {
        requests.pop_back();
    }
}

void lf_popParkRequests(std::int64_t count) {
    for (; count > 0 && !g_parkRequests.empty(); --count) {
        g_parkRequests.pop_back();
    }
}

void lf_searchStands(DaySlot now, std::int32_t kind, std::int32_t pass, std::vector<ParkRequest>& found) {
    const DaySlot seen = lf_stampBefore(now, pass);
    // Finds the caller's index when there is one and builds its own otherwise.
    ActiveSearchIndex active;
    std::vector<std::int32_t> candidates;
    candidates.reserve(kCandidateRoom);
    try {
        for (std::size_t i = 0; i < g_stands.size(); ++i) {
            lf_searchStand(i, now, kind, pass, seen, candidates, found, active.index());
        }
    } catch (const std::exception& e) {
        // An exception ends this pass only: what was found before it stays in the list, the
        // remaining stands are left out, and the caller goes on with the next pass.
        gf_writeLogWarning(fmt::format("exception in lf_searchStands, day: {}, offset {}: {}", now.toString(),
                                       pass, e.what()));
    }
}

// Returns true when the selected stands reach the wanted number, and then leaves the finds of the
// last pass in `last` for the caller to trim. Earlier passes go to g_parkRequests at once. With 10
// wanted and passes finding 6 and 7, the 6 are stored and the 7 handed back.
bool lf_searchStandsUntilEnough(DaySlot now, std::int32_t kind, std::int32_t wanted,
                                std::vector<ParkRequest>& last) {
    ActiveSearchIndex active;
    // Stands selected by an earlier search count towards the wanted number, so the soft search
    // only fills what the real one left open.
    const std::int32_t before = lf_selectedCount();
    std::int32_t selected = before;
    const std::int32_t maxFit = MAX_FIT.value();
    bool enough = false;
    std::int32_t pass = 0;
    last.clear();
    for (;; ++pass) {
        lf_searchStands(now, kind, pass, last);
        // Every find selects exactly its own stand.
        selected += static_cast<std::int32_t>(last.size());
        // Tested before the finds are stored, so that those of the deciding pass stay apart.
        if (selected >= wanted) {
            enough = true;
            break;
        }
        std::move(last.begin(), last.end(), std::back_inserter(g_parkRequests));
        last.clear();
        // MAX_FIT is inclusive: a value of 3 allows the passes 0 to 3, four in all, and pass 0
        // runs in any case.
        if (pass >= maxFit) {
            break;
        }
    }
    if (kind == kRealKind) {
        g_lastRealPass = pass;
        // A new real search makes the result of an earlier soft one void.
        g_lastSoftPass = -1;
    } else {
        g_lastSoftPass = pass;
    }
    const std::int32_t found = selected - before;
    if (found > 0) {
        const std::string days = WEEK.value() ? std::string(", week") : fmt::format(", day {}", now.day);
        const std::string slots = fmt::format(", hh:{} or {} hrs fit: {} hour", now.slot,
                                              gf_floatText(lf_hours(now.slot)), gf_floatText(lf_hours(pass)));
        gf_writeLogString(fmt::format("{} {} position{} found, Max fit={} hours{}{}", found,
                                      kind == kRealKind ? "real" : "soft", found > 1 ? "s" : "",
                                      gf_floatText(lf_hours(maxFit)), days, slots));
    }
    g_mainWindow.softStandsMark.store(kind == kSoftKind && found > 0);
    gf_repaintStrip(PanelStrip::park);
    return enough;
}

namespace {

// A search of one kind, and what its last pass found beyond the wanted count trimmed.
void lf_searchKind(DaySlot now, std::int32_t kind, std::int32_t wanted, std::int32_t present) {
    std::vector<ParkRequest> last;
    // Without enough stands all finds are already in g_parkRequests and there is nothing to trim.
    if (!lf_searchStandsUntilEnough(now, kind, wanted, last)) {
        return;
    }
    // Trimming the last pass keeps the closer fits of the earlier ones. With 6 stored, 7 in the
    // last pass, none present and 10 wanted, the surplus is 3 and 4 of the 7 remain.
    const std::int64_t surplus =
        static_cast<std::int64_t>(g_parkRequests.size() + last.size()) + present - wanted;
    if (surplus > 0) {
        lf_shuffleAndTrim(surplus, last);
    }
    std::move(last.begin(), last.end(), std::back_inserter(g_parkRequests));
    // Takes effect when the surplus was larger than the last pass; otherwise the count is zero or
    // negative and nothing is removed.
    lf_popParkRequests(static_cast<std::int64_t>(g_parkRequests.size()) - (wanted - present));
}

}  // namespace

void lf_findParkPositions(DaySlot now, std::int32_t wanted, std::int32_t present) {
    // Held over both searches, so that they share one index.
    ActiveSearchIndex active;
    lf_searchKind(now, kRealKind, wanted, present);
    // Soft options are tried only while real ones leave a shortfall, and only if PARK_SOFT or
    // PARK_FAKE allows it.
    if (static_cast<std::int64_t>(g_parkRequests.size()) + present < wanted &&
        (PARK_SOFT.value() || PARK_FAKE.value())) {
        lf_searchKind(now, kSoftKind, wanted, present);
    }
}

void gf_calculateStaticParking() {
    // One stamp serves the whole calculation, so a half-hour that ends meanwhile does not shift
    // the passes against each other.
    const DaySlot now = lf_logCurrentDay();
    gf_showStatus(
        "Making changes to airport parking parameters is disabled while static parking takes place ...",
        false);
    g_parkRequests.clear();
    g_staticStayers.clear();
    g_liveStayers.clear();
    bool changed = g_mainWindow.liveAverageFit.exchange(-1.0F) != -1.0F;
    // The exchange stands to the left of the `||` so that it runs even when the first value has
    // already changed.
    changed = g_mainWindow.staticAverageFit.exchange(-1.0F) != -1.0F || changed;
    if (changed) {
        gf_repaintStrip(PanelStrip::park);
    }
    g_mainWindow.softStandsMark.store(false);
    gf_repaintStrip(PanelStrip::park);
    // Needed before the search, which rejects options whose aircraft is reported live.
    lf_takeRealTrafficParkingData();
    // Marks left from an earlier plan would count as selected stands and make the search stop too
    // early.
    for (Stand& stand : g_stands) {
        stand.selected = false;
        stand.blocked = false;
        stand.nextToSelected = false;
    }
    lf_blockReservedAndUserStand();
    const std::int32_t wanted = gf_wantedStaticCount();
    if (wanted > static_cast<std::int32_t>(g_parkRequests.size())) {
        lf_findParkPositions(now, wanted, 0);
    }
    const auto byOffset = [](const ParkRequest& a, const ParkRequest& b) { return a.offset < b.offset; };
    // Ascending by offset, so that the removal below takes the requests from furthest back in time
    // first; the stable sort keeps the order among equals.
    std::stable_sort(g_parkRequests.begin(), g_parkRequests.end(), byOffset);
    while (static_cast<std::int32_t>(g_parkRequests.size()) > wanted) {
        g_parkRequests.pop_back();
    }
    const auto count = static_cast<std::int32_t>(g_parkRequests.size());
    const auto stands = static_cast<std::int32_t>(g_stands.size());
    const std::int32_t percent = stands == 0 ? 0 : lf_roundPercent(count * 100.0 / stands);
    // With nothing to place the controls are released here; otherwise they stay locked when the
    // calculation returns.
    if (count == 0) {
        gf_writeLogString("no parking positions found");
        gf_unlockParkingControls();
        return;
    }
    gf_writeLogString(fmt::format("{} positions ({}% vs wanted {}%, with Max fit={} hours)\n", count, percent,
                                  parking_percentage.value(), gf_floatText(lf_hours(MAX_FIT.value()))));
    // Now descending: the closest fits stand at the end of the list, where a request can be
    // removed cheaply.
    std::stable_sort(g_parkRequests.begin(), g_parkRequests.end(),
                     [](const ParkRequest& a, const ParkRequest& b) { return a.offset > b.offset; });
    gf_lockParkingControls();
}

// Empties the plan and the lists around it but leaves the marks on the stands, which
// gf_calculateStaticParking clears itself before it searches.
void lf_resetStaticParking() {
    g_parkRequests.clear();
    g_rtCallsigns.clear();
    g_staticStayers.clear();
    g_staticsToRemove.clear();
    g_liveStayers.clear();
    g_lastRealPass = 0;
    g_lastSoftPass = -1;
}

}  // namespace orv
