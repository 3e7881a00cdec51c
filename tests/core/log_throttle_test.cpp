/*
 * Drives the throttle with a clock moved by hand, so a minute passes without waiting. The fixture
 * installs a clock that returns m_now and empties the shared list g_written; the tests write
 * through lf_record and compare that list. TearDown takes the clock away again, because its lambda
 * holds a pointer to the fixture.
 */
#include "core/log_throttle.h"

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace orv::test {
namespace {

using namespace std::chrono_literals;

std::vector<std::string> g_written;
void lf_record(std::string_view line) {
    g_written.emplace_back(line);
}

class LogThrottleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_written.clear();
        LogThrottle::setClockForTests([this] { return m_now; });
    }
    void TearDown() override { LogThrottle::setClockForTests({}); }

    LogThrottle::Clock::time_point m_now{1h};
};

TEST_F(LogThrottleTest, OneLineAMinuteAndTheNextSaysHowManyWereLeftOut) {
    LogThrottle throttle;
    throttle.write(lf_record, "first");
    m_now += 1s;
    throttle.write(lf_record, "second");
    m_now += 58s;
    m_now += 999ms;  // 59.999 s after the first
    throttle.write(lf_record, "third");
    EXPECT_EQ(g_written, (std::vector<std::string>{"first"}));
    m_now += 1ms;  // exactly a minute
    // 1 s + 58 s + 0.999 s + 0.001 s make 60 s, so the limit is inclusive, and the line let
    // through carries the count of the two held back.
    throttle.write(lf_record, "fourth");
    EXPECT_EQ(g_written, (std::vector<std::string>{"first", "fourth (2 more left out)"}));
    m_now += 60s;
    throttle.write(lf_record, "fifth");
    ASSERT_FALSE(g_written.empty());
    EXPECT_EQ(g_written.back(), "fifth");
}

TEST_F(LogThrottleTest, KindsAreCountedApartAndAResetLetsTheNextLineThrough) {
    LogThrottle a;
    LogThrottle b;
    a.write(lf_record, "a1");
    b.write(lf_record, "b1");
    a.write(lf_record, "a2");
    a.reset();
    a.write(lf_record, "a3");
    EXPECT_EQ(g_written, (std::vector<std::string>{"a1", "b1", "a3"}));
}

}  // namespace
}  // namespace orv::test
