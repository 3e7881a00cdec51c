// The titles the simulator refused and the creation-failure list of the matching summary.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "liveries/services.h"

namespace orv::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The refusal lists are process-wide globals, so they are emptied on both sides of a test: the
// exact counts expected below start from nothing, and no later suite sees these titles.
class FailedTitlesTest : public ::testing::Test {
  protected:
    void SetUp() override { gf_forgetRefusedCreations(); }
    void TearDown() override { gf_forgetRefusedCreations(); }
};

// The returned count includes repeats: Title B comes twice, so the third call gives 3 while
// g_failedTitles holds two titles.
TEST_F(FailedTitlesTest, EveryRefusalCountsAndEachTitleIsKnownOnce) {
    EXPECT_EQ(gf_noteRefusedCreation("Title B", "B738 EZY"), 1U);
    EXPECT_EQ(gf_noteRefusedCreation("Title A", "A320 SWR"), 2U);
    EXPECT_EQ(gf_noteRefusedCreation("Title B", "B738 EZY"), 3U);
    EXPECT_THAT(g_failedTitles, ElementsAre("Title A", "Title B"));
    EXPECT_TRUE(gf_isFailedTitle("Title A"));
    // "Title" begins both noted titles, yet only a whole title matches.
    EXPECT_FALSE(gf_isFailedTitle("Title"));
    EXPECT_FALSE(gf_isFailedTitle(""));
}

TEST_F(FailedTitlesTest, TheSummaryListIsSortedWithoutRepeats) {
    EXPECT_THAT(gf_failedLiveriesList(), IsEmpty());
    gf_noteRefusedCreation("t1", "B738 EZY");
    gf_noteRefusedCreation("t2", "A320 SWR");
    gf_noteRefusedCreation("t3", "B738 EZY");
    gf_noteRefusedCreation("t4", "A320 BAW");
    gf_noteRefusedCreation("t5", "a320 SWR");
    // Five refusals with one repeat leave four lines. Case matters in the comparison, so "a320
    // SWR" stays separate and sorts last.
    EXPECT_THAT(gf_failedLiveriesList(), ElementsAre("  A320 BAW", "  A320 SWR", "  B738 EZY", "  a320 SWR"));
    // Sorted in place: later refusals join at the end until the next summary.
    EXPECT_THAT(g_creationFailures, ElementsAre("A320 BAW", "A320 SWR", "B738 EZY", "a320 SWR"));
    // The sixth refusal returns 6 although the summary had cut g_creationFailures to four entries,
    // so the count is not the length of that list.
    EXPECT_EQ(gf_noteRefusedCreation("t6", "A320 BAW"), 6U);
    EXPECT_THAT(gf_failedLiveriesList(), ElementsAre("  A320 BAW", "  A320 SWR", "  B738 EZY", "  a320 SWR"));
}

}  // namespace
}  // namespace orv::test
