/*
 * Drives one collector through an early offer, a start, a flood of offers beyond its cap, a take
 * and a second start, checking what is kept and what is logged.
 */
#include "fleet/parking_callsigns.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/program_fixture.h"

namespace orv::test {
namespace {

using ParkingCallsigns = ProgramTest;

TEST_F(ParkingCallsigns, AFloodOfCallsignsStopsAtTheCapWithOneLogLine) {
    ParkingCallsignCollector collector;
    collector.offer("BEFORE1");  // not collecting yet
    collector.start();
    // With a cap of 10000, X0 to X9999 fill the set and X10000 is the first one refused.
    for (std::size_t i = 0; i < ParkingCallsignCollector::kMaxCallsigns + 500; ++i) {
        collector.offer(fmt::format("X{}", i));
    }
    collector.offer("X0");  // a repeat is no new entry
    const auto set = collector.take();
    EXPECT_EQ(set.size(), ParkingCallsignCollector::kMaxCallsigns);
    EXPECT_TRUE(set.contains("X0"));
    EXPECT_FALSE(set.contains(fmt::format("X{}", ParkingCallsignCollector::kMaxCallsigns)));
    EXPECT_FALSE(set.contains("BEFORE1"));
    const auto lines = logLines();
    // Five hundred callsigns are refused, yet the line may appear only once, so a flood cannot
    // fill the log as well.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "===> more than 10000 callsigns for the parking renewal: the others are left out"),
              1);

    collector.start();  // a new collection starts empty and may log again
    collector.offer("NEW1");
    EXPECT_EQ(collector.snapshot().size(), 1U);
}

}  // namespace
}  // namespace orv::test
