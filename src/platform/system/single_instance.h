#pragma once
// One running program per user logon, through a lock that the system releases when the process ends,
// however it ends.
// - Windows: the named mutex "Local\$Velmora_P3D$" of the logon session.
// - Linux: a lock on the file "Velmora_P3D-<uid>.lock" in $XDG_RUNTIME_DIR (the user's own folder); when
//   that cannot be used, in the user's application-data folder. Never in a folder that other users share:
//   there another user could hold the lock and keep this user's program from starting.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv::platform {

class SingleInstance {
  public:
    enum class Result {
        acquired,       // this object holds the lock
        heldByAnother,  // another process of this user runs the program
        failed,         // no lock could be made anywhere; failure() says why
    };

    // The program's lock.
    SingleInstance();
    // A lock of another name (tests): the mutex "Local\<name>" on Windows, the file "<name>-<uid>.lock" in
    // the same folders as the program's on Linux.
    explicit SingleInstance(std::string_view name);
    // Linux: these lock files, in the order they are tried.
    explicit SingleInstance(std::vector<std::filesystem::path> candidates);
    ~SingleInstance();  // releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Takes the lock. Linux: tries the lock files in order: the first that can be opened and locked is
    // held; one that another process holds ends the search. The holder asking again gets `acquired`.
    Result acquire();
    // Linux: the lock file held; empty while none is (always on Windows).
    [[nodiscard]] const std::filesystem::path& lockFile() const { return m_held; }
    // Why no lock could be made (on Linux one line for each lock file), after `failed`.
    [[nodiscard]] const std::string& failure() const { return m_failure; }

  private:
    std::vector<std::filesystem::path> m_candidates;  // Linux
    std::wstring m_mutexName;                         // Windows
    std::filesystem::path m_held;
    std::string m_failure;
    std::intptr_t m_handle = -1;  // the lock file's descriptor, or the mutex
};

// Linux: the lock files of this user for a lock name: in $XDG_RUNTIME_DIR when it is set, then in the
// application-data folder.
[[nodiscard]] std::vector<std::filesystem::path> defaultSingleInstanceLockFiles(
    std::string_view name = "Velmora_P3D");

}  // namespace orv::platform
