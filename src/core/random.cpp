/*
 * Draws random choices from an engine of the calling thread and keeps a count by which scan tasks
 * are held back. Index choice and shuffling obey the RANDOM setting; the jitter does not.
 */
#include "core/random.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/settings.h"

namespace orv {

thread_local std::mt19937 g_rng{std::random_device{}()};

std::atomic<int> g_runningWorkers{0};
int g_maxWorkers = 1;

bool gf_randomOn() {
    return RANDOM.value();
}

std::uint64_t gf_randomIndex(std::uint64_t n) {
    if (n < 2 || !gf_randomOn()) {
        // No draw is used up here, so the engine's sequence does not advance.
        return 0;
    }
    return g_rng() % n;
}

void gf_shuffleStrings(std::vector<std::string>& items) {
    if (items.size() >= 2 && gf_randomOn()) {
        std::shuffle(items.begin(), items.end(), g_rng);
    }
}

double gf_randomJitter(double value, double percent) {
    // Drawn before the percent check, so each call uses one draw. For 200 and 10 percent the
    // result is 180 or 220.
    const double sign = (g_rng() & 1U) != 0 ? -1.0 : 1.0;
    if (percent <= 0.0) {
        return value;
    }
    return value + sign * value * percent / 100.0;
}

bool gf_isStarredName(std::string_view name, std::string_view other) {
    return other.size() == name.size() + 1 && other.back() == '*' && other.starts_with(name);
}

void gf_seedRandomForTests(std::uint32_t seed) {
    g_rng.seed(seed);
}

void gf_waitForWorkerSlot() {
    // g_maxWorkers must be at least 1, or this never returns.
    while (g_runningWorkers.load() >= g_maxWorkers) {
        std::this_thread::sleep_for(std::chrono::microseconds(10));
    }
}

void gf_workerDone() {
    g_runningWorkers.fetch_sub(1);
}

}  // namespace orv
