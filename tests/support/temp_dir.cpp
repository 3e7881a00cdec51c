/*
 * Gives each test a folder of its own that disappears with the object, can make such a folder the
 * working folder for a while, and holds the small file helpers the tests share. Files are read and
 * written in binary mode, so marks and line ends arrive in a test exactly as they are on disk.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/system/app_data.h"

namespace orv::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    const fs::path base = fs::temp_directory_path();
    for (int attempt = 0; attempt < 1000; ++attempt) {
        fs::path candidate =
            base / ("vlmr-test-" + std::to_string(platform::processId()) + "-" + std::to_string(counter++));
        // False means that the name is taken, for example by a folder left over from an earlier
        // process with the same id; the next number is tried then. Other errors throw at once.
        if (fs::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The overload with an error code keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_path, ignored);
}

// The old folder is saved before the change. The working folder belongs to the whole process, so
// nested objects must end in reverse order.
TempWorkDir::TempWorkDir() : m_previous(fs::current_path()) {
    fs::current_path(path());
}

TempWorkDir::~TempWorkDir() {
    std::error_code ignored;
    fs::current_path(m_previous, ignored);
}

std::string nativeSeparators(std::string text) {
    const auto preferred = static_cast<char>(fs::path::preferred_separator);
    for (char& c : text) {
        if (c == '/') {
            c = preferred;
        }
    }
    return text;
}

std::vector<std::string> nativeSeparators(std::vector<std::string> texts) {
    for (std::string& text : texts) {
        text = nativeSeparators(std::move(text));
    }
    return texts;
}

bool underWine() {
#ifdef _WIN32
    // Wine's ntdll has an export of its own that Windows' has not.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

bool symlinksAvailable() {
    // Tried once per process and remembered. The link's target need not exist, as only making the
    // link counts.
    static const bool available = [] {
        const TempDir dir;
        std::error_code ec;
        fs::create_symlink("target", dir.path() / "link", ec);
        return !ec;
    }();
    return available;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> readLines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    // Only the LF is taken off: "a\r\nb" gives "a\r" and "b".
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void writeFile(const fs::path& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> entryNames(const fs::path& folder, const std::string& except) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        if (e.path().filename() != except) {
            names.push_back(e.path().filename().string());
        }
    }
    // The directory iterator promises no order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace orv::test
