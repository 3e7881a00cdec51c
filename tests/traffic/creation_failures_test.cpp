// Refused creations: the status line of each, the user error at the twentieth of the process, the refused
// titles that outlive the texts they came from, the engine's handling of a refusal, and the log of the
// aircraft without a livery.
#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/settings.h"
#include "fleet/engine_messages.h"
#include "liveries/services.h"
#include "traffic/live_fixture.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kErrorLine =
    "===> Error 81, there are too many liveries that could not be created by P3D!";

// Builds the spec of a Swiss A320 whose creation the simulator refuses; only callsign and title
// differ between the refusals of these tests.
AircraftSpec lf_refused(const std::string& callsign, std::string_view title) {
    AircraftSpec spec;
    spec.callsign = callsign;
    spec.type = "A320";
    spec.airline = "SWR";
    spec.liveryTitle = title;
    return spec;
}

class CreationFailureTest : public LiveAircraftTest {};

TEST_F(CreationFailureTest, TheTwentiethRefusalStopsTheTrafficWithUserError81) {
    // Index 0 is a filler, so that titles[i] reads "Title i" and its number matches the one in the
    // callsign.
    std::vector<std::string> titles{"unused"};
    for (int i = 1; i <= 21; ++i) {
        titles.push_back("Title " + std::to_string(i));
    }
    for (std::size_t i = 1; i <= 19; ++i) {
        gf_reportCreationFailure(lf_refused("SWR" + std::to_string(i), titles[i]));
    }
    // The status line shows the latest refusal only. Nineteen refusals are still one short of the
    // error, so its line must be absent from the log.
    EXPECT_EQ(statusText(), "SWR19 \"Title 19\" could not be created by your Sim!");
    EXPECT_TRUE(logHas("SWR19 \"Title 19\" could not be created by your Sim!"));
    EXPECT_FALSE(logHas(kErrorLine));

    // Refusals 20 and 21 both have to throw: the limit is a threshold that stays crossed, not an
    // event that fires once. ADD_FAILURE is reached only when the call returns normally.
    for (std::size_t i = 20; i <= 21; ++i) {
        try {
            gf_reportCreationFailure(lf_refused("SWR" + std::to_string(i), titles[i]));
            ADD_FAILURE() << "refusal " << i << " raised nothing";
        } catch (const UserErrorException& e) {
            EXPECT_STREQ(e.what(),
                         "81: there are too many liveries that could not be created by P3D!, see Log.txt");
        }
    }
    // Logged with an empty line before and after, at each refusal from the twentieth on.
    const std::vector<std::string> log = logLines();
    const auto first = std::find(log.begin(), log.end(), kErrorLine);
    ASSERT_NE(first, log.end());
    // The ASSERT above guards the reads on both sides of the iterator. An element before it
    // exists, because the refusal of SWR19 was logged earlier.
    EXPECT_EQ(*(first - 1), "");
    EXPECT_EQ(*(first + 1), "");
    EXPECT_EQ(std::count(log.begin(), log.end(), kErrorLine), 2);
    // All 21 titles are kept, including the two whose report threw, so a title is recorded before
    // the exception leaves the function.
    EXPECT_EQ(g_failedTitles.size(), 21U);
}

TEST_F(CreationFailureTest, TheRefusedTitleOutlivesTheTextItCameFrom) {
    // The text lives on the heap so that the reset below really frees it; a stored view into it
    // would then dangle.
    auto index = std::make_unique<std::string>("Airbus A320 Swiss");
    gf_reportCreationFailure(lf_refused("SWR1", *index));
    // The livery index is rebuilt by a later scan.
    index->assign("something else entirely, and longer than before");
    index.reset();
    EXPECT_TRUE(gf_isFailedTitle("Airbus A320 Swiss"));
    // The comparison is exact: one trailing space makes it another title.
    EXPECT_FALSE(gf_isFailedTitle("Airbus A320 Swiss "));
    EXPECT_THAT(gf_failedLiveriesList(), ElementsAre("  A320 SWR"));
}

TEST_F(CreationFailureTest, TheEngineReportsARefusedLiveCreationAndForgetsTheAircraft) {
    LiveAircraft a = aircraft("A320", {gf_groundSample(kHere, 0.0, now())});
    a.state = 1;
    a.objectId = 0;
    a.liveryTitle = "Airbus A320 Swiss";
    g_liveAircraft.push_back(std::move(a));
    EngineMessage refused;
    refused.kind = kMsgCreateFailed;
    // A refused creation has no object, so the message carries the aircraft's key, by which the
    // record is found.
    refused.value = kTestKey;
    gf_postEngineMessage(refused);
    gf_drainEngineMessages();
    EXPECT_THAT(g_liveAircraft, IsEmpty());
    EXPECT_EQ(statusText(), "SWR1 \"Airbus A320 Swiss\" could not be created by your Sim!");
    EXPECT_TRUE(gf_isFailedTitle("Airbus A320 Swiss"));
}

TEST_F(CreationFailureTest, TheUnmatchedAircraftAreLoggedOnlyWithLogOn) {
    const auto count = [] { return logLines().size(); };
    LOG.set(true);
    // With the setting on but nothing unmatched, not even the heading is written.
    std::size_t before = count();
    gf_logUnmatched();
    EXPECT_EQ(count(), before);  // none yet

    // Inserted in the reverse of the order expected in the log, where EZY comes before SWR.
    g_unmatchedAircraft.insert("SWR A320 HB-JLA");
    g_unmatchedAircraft.insert("EZY A319 G-EZAA");
    LOG.set(false);
    gf_logUnmatched();
    EXPECT_EQ(count(), before);

    LOG.set(true);
    gf_logUnmatched();
    const std::vector<std::string> log = logLines();
    // Five lines: an empty one, the heading, two aircraft and an empty one. The ASSERT keeps end()
    // - 5 below within the log.
    ASSERT_EQ(log.size(), before + 5);
    EXPECT_THAT(std::vector<std::string>(log.end() - 5, log.end()),
                ElementsAre("", "No match found for: ", "EZY A319 G-EZAA", "SWR A320 HB-JLA", ""));
    // Logging leaves the set as it was, so a later call would list the same aircraft again.
    EXPECT_EQ(g_unmatchedAircraft.size(), 2U);
}

}  // namespace
}  // namespace orv::test
