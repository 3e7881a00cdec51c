/*
 * Matches stands to positions and to aircraft by walking g_stands, with distances, radii and half
 * wingspans in nautical miles. The position look-ups keep the nearest stand that qualifies, and
 * the one for live aircraft can also enlarge a stand that proved too small. The choice for an
 * aircraft without a known stand goes from strict to loose: passes fill one candidate list until
 * one of them yields something, then size and learned options decide the order. g_stands, g_rng
 * and the kept name are used without a lock, so the code relies on running on the owner thread.
 */
#include "airports/stand_lookup.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "airports/park_airport_state.h"
#include "core/random.h"
#include "core/settings.h"

namespace orv {

namespace {

// The first limit a distance must stay below in gf_findFreeStandNear, so a maxNm above 900 widens
// nothing.
constexpr double kStartBestNm = 900.0;
constexpr double kTooSmallReachNm = 0.010799136069114472;       // 20 m
constexpr double kOptionFallbackReachNm = 0.0458963282937365;   // 85 m
constexpr double kEnlargementMarginNm = 0.0005399568034557236;  // 1 m
constexpr double kSmallBucketSpanNm = 0.009611230689557531;     // 17.8 m half wingspan
constexpr double kSmallBucketNm = 14.0 / kMetresPerNm;
constexpr double kLargeBucketNm = 21.0 / kMetresPerNm;
constexpr std::size_t kCandidateRoom = 256;
constexpr std::size_t kRetryStandLimit = 10;
constexpr std::uint32_t kGatesFirstPercent = 90;

// The kept result of gf_standNameAt. Owner thread only: the SimClient thread posts its look-ups.
struct KeptStandName {
    // An empty id with valid set is a result too: no stand lies within reach of that position.
    bool valid = false;
    double lat = 0.0;
    double lon = 0.0;
    std::uint64_t listVersion = 0;
    std::string id;
};
KeptStandName g_keptStandName;

std::int32_t lf_roundHalfAway(double value) {
    return static_cast<std::int32_t>(std::lround(value));
}

// How much larger than the aircraft the stand is, in buckets of 14 m (21 m for a half wingspan above
// 17.8 m).
std::int32_t lf_bucket(double halfSpanNm, const Stand& stand) {
    // Rounded to the nearest bucket: a half wingspan of 17 m at a radius of 25 m gives 8 / 14 =
    // 0.57, bucket 1, while a radius of 23 m gives 0.43, bucket 0. A stand up to 1.8 m too small
    // also lands in bucket 0, so a fitting stand has no negative bucket.
    const double size = halfSpanNm <= kSmallBucketSpanNm ? kSmallBucketNm : kLargeBucketNm;
    return lf_roundHalfAway((stand.radius - halfSpanNm) / size);
}

// The passes that take stands of any size compare in whole nautical miles: every stand gives 0.
std::int32_t lf_roundedDifference(double halfSpanNm, const Stand& stand) {
    return lf_roundHalfAway(std::abs(halfSpanNm - stand.radius));
}

// ramp, gates and cargo share no stand and together make up notHeli; heli takes the rest, whatever
// their ramp or cargo flags.
bool lf_isKind(const Stand& stand, CandidatePass::Kinds kinds) {
    using enum CandidatePass::Kinds;
    switch (kinds) {
        case ramp:
            return !stand.cargo && !stand.heli && stand.ramp;
        case gates:
            return !stand.cargo && !stand.heli && !stand.ramp;
        case cargo:
            return stand.cargo && !stand.heli;
        case notHeli:
            return !stand.heli;
        case heli:
            return stand.heli;
    }
    return false;
}

}  // namespace

// The per-stand test of every candidate pass (the passenger passes' first among them): a stand that passes
// becomes a candidate only when it is at least as good as every candidate before it, so the list ends with
// the best ones.
void lf_passengerCandidateStep(const Stand& stand, const CandidatePass& pass, DaySlot stamp,
                               const StaticAircraft& aircraft, std::vector<StandCandidate>& candidates,
                               CandidateBests& bests) {
    if (!lf_isKind(stand, pass.kinds) || (pass.fitRequired && !lf_fitsStand(aircraft.halfSpanNm, stand)) ||
        (pass.freeRequired && !stand.isSlotFree(stamp))) {
        return;
    }
    const std::int32_t bucket = pass.anySize ? lf_roundedDifference(aircraft.halfSpanNm, stand)
                                             : lf_bucket(aircraft.halfSpanNm, stand);
    const std::int32_t match = stand.hasRealOptionFor(aircraft.callsign, aircraft) ? 1 : 0;
    // Both limits move with each accepted stand. After a stand of bucket 2 with match 1, one of
    // bucket 0 with match 0 is refused while the filter is on, so within a pass a learned match
    // found early outweighs a closer fit.
    if (bucket > bests.bucket || (pass.matchFilter && match < bests.match)) {
        return;
    }
    candidates.push_back({stand.id, bucket, match});
    bests = {bucket, match};
}

namespace {

void lf_runPass(const CandidatePass& pass, DaySlot stamp, const StaticAircraft& aircraft,
                std::vector<StandCandidate>& candidates) {
    // Each pass starts from fresh bests, because buckets and whole-mile differences are not
    // comparable.
    CandidateBests bests;
    for (const Stand& stand : g_stands) {
        lf_passengerCandidateStep(stand, pass, stamp, aircraft, candidates, bests);
    }
}

void lf_runPasses(std::initializer_list<CandidatePass> passes, DaySlot stamp, const StaticAircraft& aircraft,
                  std::vector<StandCandidate>& candidates) {
    for (const CandidatePass& pass : passes) {
        // Tested before each pass, so a looser pass never adds to what a stricter one found.
        if (!candidates.empty()) {
            return;
        }
        lf_runPass(pass, stamp, aircraft, candidates);
    }
}

// Airliners at an airport whose code begins with K take gates first; elsewhere nine in ten do, whatever
// RANDOM says.
bool lf_gatesFirst() {
    const std::string icao = g_parkAirport.get().icao;
    if (!icao.empty() && icao.front() == 'K') {
        return true;
    }
    // The remainders 10 to 99 give true, 90 of the 100 possible ones.
    return g_rng() % 100U >= 100U - kGatesFirstPercent;
}

}  // namespace

bool lf_fitsStand(double halfSpanNm, const Stand& stand) {
    // One-sided: a stand of any larger radius fits, and only the buckets prefer a closer size.
    return halfSpanNm - stand.radius <= kStandFitMarginNm;
}

std::string gf_standNameAt(double lat, double lon) {
    // Tested before the kept result, so a name found on the ground is not given once the user
    // aircraft has left it.
    if (g_stands.empty() || !g_userOnGround.load()) {
        return {};
    }
    KeptStandName& kept = g_keptStandName;
    const std::uint64_t listVersion = gf_standListVersion();
    // The coordinates are compared exactly; the smallest movement causes a new walk.
    if (kept.valid && kept.lat == lat && kept.lon == lon && kept.listVersion == listVersion) {
        return kept.id;
    }
    const Stand* nearest = nullptr;
    double nearestNm = 0.0;
    for (const Stand& stand : g_stands) {
        const double distanceNm = gf_distanceNm(lat, lon, stand.lat, stand.lon);
        if (distanceNm <= kUserStandReachNm && (nearest == nullptr || distanceNm < nearestNm)) {
            nearest = &stand;
            nearestNm = distanceNm;
        }
    }
    // The id is copied rather than a pointer kept, so nothing here points into g_stands after a
    // reload.
    kept = {true, lat, lon, listVersion, nearest == nullptr ? std::string() : nearest->id};
    return kept.id;
}

std::vector<Stand>::iterator gf_findFreeStandNear(const GeoPosition& position, const StaticAircraft& aircraft,
                                                  double maxNm, bool optionFallback) {
    const double halfSpan = aircraft.halfSpanNm;
    auto best = g_stands.end();
    auto tooSmall = g_stands.end();
    auto fallback = g_stands.end();
    double bestNm = kStartBestNm;
    double fallbackNm = kOptionFallbackReachNm;
    for (auto stand = g_stands.begin(); stand != g_stands.end(); ++stand) {
        if (stand->occupied) {
            continue;
        }
        const double distanceNm = gf_distanceNm(position, {stand->lat, stand->lon});
        // Strictly nearer, so of two stands at the same distance the earlier one in the list
        // stays.
        if (distanceNm <= maxNm && distanceNm < bestNm) {
            if (lf_fitsStand(halfSpan, *stand)) {
                best = stand;
                bestNm = distanceNm;
            } else if (distanceNm <= kTooSmallReachNm) {
                best = stand;
                bestNm = distanceNm;
                tooSmall = stand;
            } else {
                continue;
            }
            // Once a stand within maxNm is found the fallback is no longer looked for; one noted
            // earlier gives way to it below.
            optionFallback = false;
            continue;
        }
        if (optionFallback && distanceNm <= fallbackNm && lf_fitsStand(halfSpan, *stand) &&
            !aircraft.callsign.empty() &&
            std::any_of(stand->options.begin(), stand->options.end(), [&](const StandOption& option) {
                return lf_realOptionMatches(aircraft.callsign, aircraft, option);
            })) {
            fallback = stand;
            fallbackNm = distanceNm;
        }
    }
    auto result = best != g_stands.end() ? best : fallback;
    if (result == g_stands.end()) {
        return result;
    }
    // The kind is tested on the chosen stand alone: when it is of the wrong kind the result is the
    // end, without a try at the next nearest. This comes before the enlargement, so a refused
    // stand keeps its radius.
    if (result->heli != (aircraft.category == kCategoryRotorcraft)) {
        return g_stands.end();
    }
    // A nearer fitting stand may have replaced the small one since, in which case nothing is
    // enlarged. With a half wingspan of 30 m and a radius of 25 m the new radius is 29 m; the
    // remaining 1 m is within the 1.8 m margin, so the aircraft fits next time.
    if (result == tooSmall) {
        if (Stand* first = gf_findStandByNumber(result->number)) {
            first->radiusChange = true;
            first->radius = halfSpan - kEnlargementMarginNm;
            gf_countLearningStep();
        }
    }
    return result;
}

void lf_collectPassengerCandidates(DaySlot stamp, bool gates, const StaticAircraft& aircraft,
                                   std::vector<StandCandidate>& candidates) {
    const CandidatePass::Kinds kinds = gates ? CandidatePass::Kinds::gates : CandidatePass::Kinds::ramp;
    lf_runPasses({{.kinds = kinds}, {.kinds = kinds, .fitRequired = false, .anySize = true}}, stamp, aircraft,
                 candidates);
}

void lf_collectCargoCandidates(DaySlot stamp, const StaticAircraft& aircraft,
                               std::vector<StandCandidate>& candidates) {
    // The notHeli passes are reached only when no cargo stand qualified even at any size, so they
    // serve to put freight on passenger stands.
    lf_runPasses({{.kinds = CandidatePass::Kinds::cargo},
                  {.kinds = CandidatePass::Kinds::cargo, .fitRequired = false, .anySize = true},
                  {.kinds = CandidatePass::Kinds::notHeli},
                  {.kinds = CandidatePass::Kinds::notHeli, .fitRequired = false, .anySize = true}},
                 stamp, aircraft, candidates);
}

void lf_collectHelicopterCandidates(DaySlot stamp, const StaticAircraft& aircraft,
                                    std::vector<StandCandidate>& candidates) {
    // The last two passes ignore whether the half-hour is free, so a helicopter can be given a
    // stand that is taken in it.
    lf_runPasses(
        {{.kinds = CandidatePass::Kinds::heli},
         {.kinds = CandidatePass::Kinds::ramp},
         {.kinds = CandidatePass::Kinds::heli, .freeRequired = false, .anySize = true, .matchFilter = false},
         {.kinds = CandidatePass::Kinds::ramp, .freeRequired = false, .anySize = true, .matchFilter = false}},
        stamp, aircraft, candidates);
}

Stand* lf_chooseStand(DaySlot stamp, const StaticAircraft& aircraft, bool retry) {
    std::vector<StandCandidate> candidates;
    candidates.reserve(kCandidateRoom);
    if (aircraft.category == kCategoryRotorcraft) {
        lf_collectHelicopterCandidates(stamp, aircraft, candidates);
    } else if (aircraft.cargo) {
        lf_collectCargoCandidates(stamp, aircraft, candidates);
    } else if (aircraft.category == kCategoryLight || aircraft.category == kCategoryBuzjets ||
               aircraft.airline == "PVT") {
        lf_collectPassengerCandidates(stamp, false, aircraft, candidates);
    } else {
        // Drawn once and then negated, so the second collection is sure to try the other kind.
        const bool gates = lf_gatesFirst();
        lf_collectPassengerCandidates(stamp, gates, aircraft, candidates);
        if (candidates.empty()) {
            lf_collectPassengerCandidates(stamp, !gates, aircraft, candidates);
        }
    }
    if (candidates.empty()) {
        if (retry && g_stands.size() <= kRetryStandLimit) {
            // The false ends the recursion after one further half-hour.
            return lf_chooseStand(gf_nextSlot(stamp), aircraft, false);
        }
        return nullptr;
    }
    // The shuffle must come before the stable sort: it then decides only among candidates equal in
    // bucket and match, and the best fit still comes first.
    if (candidates.size() > 1) {
        if (gf_randomOn()) {
            std::shuffle(candidates.begin(), candidates.end(), g_rng);
        }
        // Equal candidates keep the reverse of their order: the one collected last comes first.
        std::reverse(candidates.begin(), candidates.end());
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const StandCandidate& a, const StandCandidate& b) {
                             return a.bucket != b.bucket ? a.bucket < b.bucket : a.match > b.match;
                         });
    }
    return gf_findStandByName(candidates.front().id);
}

}  // namespace orv
