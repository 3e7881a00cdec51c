#pragma once
// The report files of the livery scan and the registration codes: plain text, one line per entry, each line
// ended by carriage return and line feed, no header. A report is written under a temporary name and
// renamed over the old one, so an interrupted write never leaves half a report.
#include <filesystem>
#include <list>
#include <string>
#include <vector>

namespace orv {

// Creates or replaces the file with the lines; false when it cannot be written (the old file then stays).
bool lf_writeListToFile(const std::list<std::string>& lines, const std::filesystem::path& path);
bool lf_writeReportLines(const std::vector<std::string>& lines, const std::filesystem::path& path);

}  // namespace orv
