#pragma once
// The livery matcher: picks, for an aircraft the program creates in the simulator, the installed livery
// that best fits it, by a fixed sequence of look-ups from the most specific to the least:
//   1 the registration, in the registration-code map
//   2 the airline and the model
//   3 the airline and a similar model
//   4 the generic airline "ZZZ" and the model
//   5 the model alone, over all airlines
//   6 a similar model alone, over all airlines
// MATCHING_DEPTH (1..4) cuts the sequence short. Runs on the main-loop thread against the structures the
// livery processing built before the run; no lock.
//
// The engine's aircraft and stand records are above this library: the entry points for them are the
// templates in services.h, which copy the fields the matcher reads into a LiveryMatch and its results back.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "liveries/title_store.h"

namespace orv {

inline constexpr int kMatchSteps = 6;
// Live matches made at each step (index 0 is step 1) since the program started; never reset by a restart.
extern std::array<std::int64_t, kMatchSteps> g_matchCounts;

// What the matcher reads of an aircraft, and what it leaves for the caller to write back.
struct LiveryMatch {
    std::string_view airline;
    std::string_view type;  // the model
    std::string_view registration;
    std::int32_t category = 0;
    bool cargo = false;       // the static matcher sets it from the stand when the registration gives nothing
    TitleView title;          // on entry the title the aircraft carries; on return the livery, empty for none
    bool fsltlModel = false;  // live matcher: the title holds "FSLTL_"
    int step = 0;             // the step that matched, 1..6; 0 for none
};

// The aircraft's texts in the matcher's log lines, asked for only when a line is written.
class MatchTexts {
  public:
    [[nodiscard]] virtual std::string lineText() const = 0;
    [[nodiscard]] virtual std::string summaryText() const = 0;

  protected:
    MatchTexts() = default;
    MatchTexts(const MatchTexts&) = default;
    MatchTexts& operator=(const MatchTexts&) = default;
    ~MatchTexts() = default;
};

// A new live aircraft: matched afresh (a title it carried is dropped first). A match counts in
// g_matchCounts and, with LOG on, logs "          <line text> =<step>= <title>". A title the simulator
// refused is cleared, and then nothing is counted or logged.
void gf_matchLiveLivery(LiveryMatch& match, const MatchTexts& texts);
// A static aircraft at a stand. A title carried on entry stays ("=s=" logged). Otherwise as the live
// matcher, with the stand's cargo flag taken on after the registration step, the airline look-ups made
// also for an empty airline, nothing counted, and "<stand id:8>: <summary> no livery match ..." logged
// when nothing matched. True when the aircraft has a title on return.
bool gf_matchStaticLivery(LiveryMatch& match, std::string_view standId, bool cargoStand,
                          const MatchTexts& texts);

// The single look-ups, on the match whose title they set; true when it has a title afterwards.
bool lf_matchRegistration(LiveryMatch& match);
bool lf_matchAirlineModel(LiveryMatch& match, std::string_view airline, std::string_view model);
bool lf_matchModelOnly(LiveryMatch& match, std::string_view model);
// Draws from the candidates, avoiding special liveries (see livery_matcher.cpp); writes the title, also an
// empty one.
void lf_pickTitle(LiveryMatch& match, const std::vector<TitleView>& candidates);

// The special liveries as a set for the pick rule; made by the livery processing once g_specialLiveries is
// complete, and again whenever it is rebuilt.
void lf_indexSpecialLiveries();
// The matcher's own state back to program start: counters 0, no special set.
void lf_resetMatcher();

}  // namespace orv
