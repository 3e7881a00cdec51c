#pragma once
// What the other subsystems use of this one.
#include <atomic>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "liveries/aircraft_dbase.h"
#include "liveries/aircraft_types.h"
#include "liveries/failed_titles.h"
#include "liveries/livery_matcher.h"
#include "liveries/title_store.h"

namespace orv {

// The scanned liveries have been turned into the livery index in this process; a later start-up then
// skips that work. Cleared when a rescan is asked for before a restart.
extern std::atomic<bool> g_liveriesProcessed;

// The livery state back to program start (tests): no scanned liveries, no index or maps, no registration
// codes, special liveries or titles not to use, no similar models or category model lists, the matcher's
// counters 0, empty scan report lists and seen titles, g_liveriesProcessed cleared. The aircraft data base,
// read once per process, and the title store, whose views may still be held, stay. A restart calls nothing
// here: the processed liveries last for the whole run.
void gf_resetLiveries();

// The start-up's livery step, after the data base is read: logs the scan frame, reads the livery cache
// file output/LiveriesScanned.xml and processes it (once per program run; later start-ups only read the
// file and log that the processing was skipped). The cache reader's UserErrorException 51, 52 and 533 and
// the exceptions of the registration-code files pass to the caller, without the closing frame line. With
// `rescan` set the installed liveries are scanned instead and the cache written (lf_rescanLiveries).
void gf_liveriesScan(bool rescan);

// Once per process, before the simulator link starts: room for the special liveries and the category
// model lists of the matcher. Later calls do nothing.
void gf_reserveMatchingVectors();
// The framed block of live matches per step since the program started and the aircraft the simulator
// refused, in the log (daily and at a final exit).
void gf_logMatchingSummary();

// What the matcher takes of an engine record: the identity's airline, type, registration and texts, the
// category and cargo flag, and the livery title (a view of the title store) and FSLTL flag it writes.
template <class Aircraft>
concept LiveryMatchable = requires(Aircraft& a, const Aircraft& c) {
    { c.airline } -> std::convertible_to<std::string_view>;
    { c.type } -> std::convertible_to<std::string_view>;
    { c.registration } -> std::convertible_to<std::string_view>;
    { c.category } -> std::convertible_to<std::int32_t>;
    { c.lineText() } -> std::convertible_to<std::string>;
    { c.summaryText() } -> std::convertible_to<std::string>;
    a.cargo = true;
    a.fsltlModel = true;
    a.liveryTitle = TitleView();
};

// A stand as the static matcher uses it: its name and its cargo flag.
template <class StandRecord>
concept LiveryMatchStand = requires(const StandRecord& s) {
    { s.id } -> std::convertible_to<std::string_view>;
    {static_cast<bool>(s.cargo)};
};

template <LiveryMatchable Aircraft>
class AircraftMatchTexts final : public MatchTexts {
  public:
    explicit AircraftMatchTexts(const Aircraft& aircraft) : m_aircraft(aircraft) {}
    [[nodiscard]] std::string lineText() const override { return m_aircraft.lineText(); }
    [[nodiscard]] std::string summaryText() const override { return m_aircraft.summaryText(); }

  private:
    const Aircraft& m_aircraft;
};

template <LiveryMatchable Aircraft>
LiveryMatch gf_liveryMatchOf(const Aircraft& aircraft) {
    LiveryMatch match;
    match.airline = aircraft.airline;
    match.type = aircraft.type;
    match.registration = aircraft.registration;
    match.category = aircraft.category;
    match.cargo = aircraft.cargo;
    match.title = aircraft.liveryTitle;
    match.fsltlModel = aircraft.fsltlModel;
    return match;
}

// A new live aircraft gets the best installed livery under MATCHING_DEPTH in liveryTitle, or an empty
// title; fsltlModel tells whether the title holds "FSLTL_". Main-loop thread.
template <LiveryMatchable Aircraft>
void gf_matchLiveLivery(Aircraft& aircraft) {
    LiveryMatch match = gf_liveryMatchOf(aircraft);
    gf_matchLiveLivery(match, AircraftMatchTexts<Aircraft>(aircraft));
    aircraft.liveryTitle = match.title;
    aircraft.fsltlModel = match.fsltlModel;
}

// A static aircraft to be created at the stand: keeps a title it carries, else gets the best livery and the
// stand's cargo flag (when its registration gave none); true when it has a title. Main-loop thread.
template <LiveryMatchable Aircraft, LiveryMatchStand StandRecord>
bool gf_matchStaticLivery(Aircraft& aircraft, const StandRecord& stand) {
    LiveryMatch match = gf_liveryMatchOf(aircraft);
    const bool matched = gf_matchStaticLivery(match, stand.id, static_cast<bool>(stand.cargo),
                                              AircraftMatchTexts<Aircraft>(aircraft));
    aircraft.liveryTitle = match.title;
    aircraft.cargo = match.cargo;
    return matched;
}

}  // namespace orv
