#pragma once
// Temporary folders for tests, and small file helpers.
#include <filesystem>
#include <string>
#include <vector>

namespace orv::test {

// A fresh folder below the system's temporary folder, removed with everything in it at the end.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

  private:
    std::filesystem::path m_path;
};

// A temporary folder that is also the working folder while the object lives.
class TempWorkDir : public TempDir {
  public:
    TempWorkDir();
    ~TempWorkDir();
    TempWorkDir(const TempWorkDir&) = delete;
    TempWorkDir& operator=(const TempWorkDir&) = delete;

  private:
    std::filesystem::path m_previous;
};

// Whether this system lets a test make symbolic links (Wine has none; Windows only with a privilege).
[[nodiscard]] bool symlinksAvailable();
// Skips the test where symbolic links cannot be made.
#define VLMR_REQUIRE_SYMLINKS()                                             \
    if (!::orv::test::symlinksAvailable()) {                                \
        GTEST_SKIP() << "no symbolic links on this system (Wine has none)"; \
    }

// A path text written with slashes, in the separators of this system's own paths: backslashes on Windows,
// where the program's messages show paths that way.
[[nodiscard]] std::string nativeSeparators(std::string text);
[[nodiscard]] std::vector<std::string> nativeSeparators(std::vector<std::string> texts);
// Whether the tests run under Wine, whose file system differs from Windows' in a few rules that tests
// of concurrency see (a file replaced over another is removed first, then renamed).
[[nodiscard]] bool underWine();

std::string readFile(const std::filesystem::path& path);
std::vector<std::string> readLines(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& content);
// The names of the entries of a folder, sorted, leaving out one name (the log, say).
std::vector<std::string> entryNames(const std::filesystem::path& folder, const std::string& except = "");

}  // namespace orv::test
