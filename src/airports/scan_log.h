#pragma once
// The airports scan's own log: the lines its file tasks add on worker threads while they read scenery files
// and write airport and link files, written to output/info/AirportsScanLog.txt by the scan when every task
// has ended; and the flag that says whether the scan produced any airport file or link.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace orv {

// Guards g_scanLogLines while tasks run; taken alone, only for the append.
extern std::mutex g_scanLogMutex;
// The lines in the order they were added. Read, written and emptied by the scan on the start-up thread only
// when no task runs.
extern std::vector<std::string> g_scanLogLines;
// An airport file was generated or a link file written by the current scan.
extern std::atomic<bool> g_airportsFound;
// The files the current scan could not write (a full disk): the scan then says so and runs again at the next
// start.
extern std::atomic<std::int32_t> g_scanWriteFailures;

// Appends the line under g_scanLogMutex (any thread).
void gf_addScanLogLine(std::string line);

}  // namespace orv
