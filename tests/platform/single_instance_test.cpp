#include "platform/system/single_instance.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orv::platform {
namespace {

using Result = SingleInstance::Result;

// What acquire() gives in a fresh child process: 1 acquired, 0 held by another, 2 failed.
int acquireInChild(const std::filesystem::path& lockFile) {
    const pid_t child = fork();
    if (child == 0) {
        SingleInstance other({lockFile});
        const Result result = other.acquire();
        _exit(result == Result::acquired ? 1 : result == Result::heldByAnother ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, ASecondProcessIsRefusedUntilTheHolderEnds) {
    test::TempDir dir;
    const auto lockFile = dir / "Velmora_P3D-test.lock";
    {
        SingleInstance first({lockFile});
        EXPECT_EQ(acquireInChild(lockFile), 1);  // nobody holds it yet
        ASSERT_EQ(first.acquire(), Result::acquired);
        EXPECT_EQ(first.acquire(), Result::acquired);  // the holder asking again
        EXPECT_EQ(first.lockFile(), lockFile);
        EXPECT_EQ(acquireInChild(lockFile), 0);

        struct stat info {};
        ASSERT_EQ(lstat(lockFile.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(acquireInChild(lockFile), 1);  // released with its holder

    // A holder that dies without cleaning up releases it too.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        SingleInstance held({lockFile});
        const char ok = held.acquire() == Result::acquired ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    SingleInstance me({lockFile});
    EXPECT_EQ(me.acquire(), Result::heldByAnother);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(me.acquire(), Result::acquired);
    close(ready[0]);
    close(ready[1]);
}

// The lock fails closed: a file that cannot be used sends it to the next folder of this user, and when no
// folder will do the program is told why instead of running without the check.
TEST(SingleInstance, ALinkInPlaceOfTheFileIsNotFollowedAndTheNextFolderIsTried) {
    test::TempDir dir;
    const auto target = dir / "elsewhere";
    const auto planted = dir / "runtime.lock";
    const auto fallback = dir / "appdata.lock";
    std::filesystem::create_symlink(target, planted);
    SingleInstance instance({planted, fallback});
    EXPECT_EQ(instance.acquire(), Result::acquired);
    EXPECT_EQ(instance.lockFile(), fallback);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(acquireInChild(fallback), 0);
}

TEST(SingleInstance, NoUsableLockFileFailsAndSaysWhy) {
    test::TempDir dir;
    std::filesystem::create_symlink(dir / "elsewhere", dir / "a.lock");
    test::writeFile(dir / "file", "");  // no folder can be made where a file stands
    SingleInstance instance({dir / "a.lock", dir / "file" / "b.lock"});
    EXPECT_EQ(instance.acquire(), Result::failed);
    EXPECT_TRUE(instance.lockFile().empty());
    EXPECT_NE(instance.failure().find((dir / "a.lock").string() + ": "), std::string::npos)
        << instance.failure();
    EXPECT_NE(instance.failure().find((dir / "file" / "b.lock").string() + ": Not a directory"),
              std::string::npos)
        << instance.failure();
    EXPECT_EQ(SingleInstance(std::vector<std::filesystem::path>{}).acquire(), Result::failed);
}

TEST(SingleInstance, TheDefaultFilesAreTheUsersOwnAndNeverInASharedFolder) {
    const std::string name = "Velmora_P3D-" + std::to_string(getuid()) + ".lock";
    const std::string runtime =
        std::getenv("XDG_RUNTIME_DIR") != nullptr ? std::getenv("XDG_RUNTIME_DIR") : "";
    const auto files = defaultSingleInstanceLockFiles();
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        EXPECT_EQ(file.filename().string(), name);
        EXPECT_NE(file.parent_path(), std::filesystem::path("/tmp"));
    }
    if (!runtime.empty()) {
        EXPECT_EQ(files.front().parent_path(), std::filesystem::path(runtime));
    }
}

}  // namespace
}  // namespace orv::platform
