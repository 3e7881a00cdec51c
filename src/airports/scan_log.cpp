/*
 * Holds the airports scan's shared log lines, result flag and failure count, and lets its tasks
 * append lines one at a time.
 */
#include "airports/scan_log.h"

#include <utility>

namespace orv {

std::mutex g_scanLogMutex;
std::vector<std::string> g_scanLogLines;
std::atomic<bool> g_airportsFound{false};
std::atomic<std::int32_t> g_scanWriteFailures{0};

void gf_addScanLogLine(std::string line) {
    const std::lock_guard lock(g_scanLogMutex);
    g_scanLogLines.push_back(std::move(line));
}

}  // namespace orv
