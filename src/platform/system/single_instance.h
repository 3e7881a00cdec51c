#pragma once
// One running program per user: a lock on a file that the system releases when the process ends, however
// it ends. The file is "Velmora_P3D-<uid>.lock" in $XDG_RUNTIME_DIR (the user's own folder), else in /tmp.
#include <filesystem>

namespace orv::platform {

class SingleInstance {
  public:
    // The default lock file of this user.
    SingleInstance();
    explicit SingleInstance(std::filesystem::path lockFile);
    ~SingleInstance();  // releases the lock
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another process holds the lock. True when this object holds it now, and also when no lock
    // file can be made at all: then nothing can tell, and the program runs as it would without the check.
    bool acquire();
    [[nodiscard]] const std::filesystem::path& lockFile() const { return m_lockFile; }

  private:
    std::filesystem::path m_lockFile;
    int m_fd = -1;
};

// <$XDG_RUNTIME_DIR or /tmp>/Velmora_P3D-<uid>.lock
[[nodiscard]] std::filesystem::path defaultSingleInstanceLockFile();

}  // namespace orv::platform
