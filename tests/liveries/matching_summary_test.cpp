/*
 * Checks the block of lines that gf_logMatchingSummary writes to the log: a total for each of six
 * matching steps, followed by the refused aircraft if there are some. Each test notes how long the
 * log is, calls the function and compares only the lines added since. The totals come from
 * gf_matchLiveLivery run on the installation set up by MatcherTest, the refused aircraft from
 * gf_noteRefusedCreation.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "liveries/services.h"
#include "matcher_fixture.h"

namespace orv::test {
namespace {

using ::testing::ElementsAreArray;

// The text between the stars has 38 characters with its outer blanks, so 31 + 38 + 31 gives the
// 100 of the closing line.
const std::string kTitleLine =
    std::string(31, '*') + " live traffic livery matching summary " + std::string(31, '*');
const std::string kClosingLine(100, '*');

class MatchingSummaryTest : public MatcherTest {
  protected:
    // The log lines written since `from` lines were there.
    static std::vector<std::string> linesSince(std::size_t from) {
        // Both iterators must come from the same vector, so the lines are held in a local; `from`
        // must not exceed their number.
        const std::vector<std::string> lines = logLines();
        return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end()};
    }
};

TEST_F(MatchingSummaryTest, BeforeAnyMatchSixZeroStepsAndNoRefusedAircraft) {
    const std::size_t before = logLines().size();
    gf_logMatchingSummary();
    // The title line begins with a line break, the closing line ends with one.
    EXPECT_THAT(linesSince(before),
                ElementsAreArray({"", kTitleLine.c_str(), "Matches at step: ", "  1: 0", "  2: 0", "  3: 0",
                                  "  4: 0", "  5: 0", "  6: 0", kClosingLine.c_str(), ""}));
    EXPECT_EQ(kTitleLine.size(), 100U);
}

TEST_F(MatchingSummaryTest, TotalsSinceTheStartAndTheRefusedAircraft) {
    // Four matches give the totals 1, 2 and 1 at steps 1, 3 and 5. The repeated BAW A320 shows
    // that matches are counted, not distinct aircraft.
    for (TestAircraft a : {aircraft("DLH", "A320", "D-AIZA"), aircraft("BAW", "A320"),
                           aircraft("BAW", "A320"), aircraft("ABC", "C208")}) {
        gf_matchLiveLivery(a);
    }
    // Noted in the reverse of the expected order, so the block has to sort the refused aircraft.
    gf_noteRefusedCreation("Generic A320", "B744 DLH");
    gf_noteRefusedCreation("Generic A320", "A320 KLM");
    const std::vector<std::string> expected{"",
                                            kTitleLine,
                                            "Matches at step: ",
                                            "  1: 1",
                                            "  2: 0",
                                            "  3: 2",
                                            "  4: 0",
                                            "  5: 1",
                                            "  6: 0",
                                            "",
                                            "Could not be created by P3D:",
                                            "  A320 KLM",
                                            "  B744 DLH",
                                            kClosingLine,
                                            ""};
    std::size_t before = logLines().size();
    gf_logMatchingSummary();
    EXPECT_EQ(linesSince(before), expected);
    // The counters stay: a second block shows the same totals.
    before = logLines().size();
    gf_logMatchingSummary();
    EXPECT_EQ(linesSince(before), expected);
}

}  // namespace
}  // namespace orv::test
