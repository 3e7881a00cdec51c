#pragma once
// One running program per user: a lock on a file that the system releases when the process ends, however
// it ends. The file is "Velmora_P3D-<uid>.lock" in $XDG_RUNTIME_DIR (the user's own folder); when that
// cannot be used, in the user's application-data folder. Never in a folder that other users share: there
// another user could hold the lock and keep this user's program from starting.
#include <filesystem>
#include <string>
#include <vector>

namespace orv::platform {

class SingleInstance {
  public:
    enum class Result {
        acquired,       // this object holds the lock
        heldByAnother,  // another process of this user runs the program
        failed,         // no lock could be made anywhere; failure() says why
    };

    // The lock files of this user, in the order they are tried.
    SingleInstance();
    explicit SingleInstance(std::vector<std::filesystem::path> candidates);
    ~SingleInstance();  // releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Tries the lock files in order: the first that can be opened and locked is held; one that another
    // process holds ends the search. The holder asking again gets `acquired`.
    Result acquire();
    // The lock file held; empty while none is.
    [[nodiscard]] const std::filesystem::path& lockFile() const { return m_held; }
    // Why each lock file could not be used, one line each, after `failed`.
    [[nodiscard]] const std::string& failure() const { return m_failure; }

  private:
    std::vector<std::filesystem::path> m_candidates;
    std::filesystem::path m_held;
    std::string m_failure;
    int m_fd = -1;
};

// The lock files of this user: in $XDG_RUNTIME_DIR when it is set, then in the application-data folder.
[[nodiscard]] std::vector<std::filesystem::path> defaultSingleInstanceLockFiles();

}  // namespace orv::platform
