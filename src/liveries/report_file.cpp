/*
 * Writes report lines to a file through AtomicFile, with one template serving both list types; any
 * failed step returns false before commit().
 */
#include "liveries/report_file.h"

#include <cstdio>

#include "core/atomic_file.h"

namespace orv {

namespace {

template <class Lines>
bool lf_writeLines(const Lines& lines, const std::filesystem::path& path) {
    AtomicFile file(path, ".tmp", FileFlush::toDisk);
    if (!file.open()) {
        return false;
    }
    // Every line gets a Windows line end, the last one too. Writing by length keeps null
    // characters inside a line.
    for (const std::string& line : lines) {
        if (std::fwrite(line.data(), 1, line.size(), file.file()) != line.size() ||
            std::fputs("\r\n", file.file()) == EOF) {
            return false;
        }
    }
    return file.commit();
}

}  // namespace

bool lf_writeListToFile(const std::list<std::string>& lines, const std::filesystem::path& path) {
    return lf_writeLines(lines, path);
}

bool lf_writeReportLines(const std::vector<std::string>& lines, const std::filesystem::path& path) {
    return lf_writeLines(lines, path);
}

}  // namespace orv
