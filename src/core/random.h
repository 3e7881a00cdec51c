#pragma once
// Random choices among candidates, which follow the RANDOM setting, and the limit on parallel scan tasks.
#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// One engine per thread, seeded from the random device when the thread first uses it; no lock needed.
extern thread_local std::mt19937 g_rng;

// Whether the RANDOM setting is on (RANDOM.value()).
bool gf_randomOn();

// 0 when RANDOM is off or n < 2, else the thread's next raw draw modulo n.
std::uint64_t gf_randomIndex(std::uint64_t n);
// Shuffles with the thread's engine when RANDOM is on and there are at least two items.
void gf_shuffleStrings(std::vector<std::string>& items);
// value ± value × percent / 100, the sign from the parity of the next draw; value itself when percent <= 0.
// Random whatever RANDOM says.
double gf_randomJitter(double value, double percent);
// Whether other is name followed by "*" (the callsign form of a static aircraft).
bool gf_isStarredName(std::string_view name, std::string_view other);

// Reseeds this thread's engine, so that a test sees a known sequence.
void gf_seedRandomForTests(std::uint32_t seed);

// Scan tasks running now; the start-up sets it to 0 before any scan.
extern std::atomic<int> g_runningWorkers;
// The most scan tasks at once; the start-up sets it to the hardware thread count (1 when unknown).
extern int g_maxWorkers;

// Returns once fewer than g_maxWorkers tasks run; does not count the caller in.
void gf_waitForWorkerSlot();
// Called by each scan task once when it ends, normally or after an error.
void gf_workerDone();

}  // namespace orv
