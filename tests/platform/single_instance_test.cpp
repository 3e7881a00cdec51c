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

// What acquire() gives in a fresh child process: 1 acquired, 0 refused.
int acquireInChild(const std::filesystem::path& lockFile) {
    const pid_t child = fork();
    if (child == 0) {
        SingleInstance other(lockFile);
        _exit(other.acquire() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SingleInstance, ASecondProcessIsRefusedUntilTheHolderEnds) {
    test::TempDir dir;
    const auto lockFile = dir / "Velmora_P3D-test.lock";
    {
        SingleInstance first(lockFile);
        EXPECT_EQ(acquireInChild(lockFile), 1);  // nobody holds it yet
        ASSERT_TRUE(first.acquire());
        EXPECT_TRUE(first.acquire());  // the holder asking again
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
        SingleInstance held(lockFile);
        const char ok = held.acquire() ? 'y' : 'n';
        (void)!write(ready[1], &ok, 1);
        pause();
        _exit(0);
    }
    char ok = 0;
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    SingleInstance me(lockFile);
    EXPECT_FALSE(me.acquire());
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_TRUE(me.acquire());
    close(ready[0]);
    close(ready[1]);
}

TEST(SingleInstance, ASymbolicLinkInPlaceOfTheFileIsNotFollowed) {
    test::TempDir dir;
    const auto target = dir / "elsewhere";
    const auto lockFile = dir / "Velmora_P3D-test.lock";
    std::filesystem::create_symlink(target, lockFile);
    SingleInstance instance(lockFile);
    EXPECT_TRUE(instance.acquire());  // no guard can be made: the program runs as without one
    EXPECT_FALSE(std::filesystem::exists(target));
}

TEST(SingleInstance, TheDefaultFileIsTheUsersOwn) {
    const std::string name = defaultSingleInstanceLockFile().filename().string();
    EXPECT_EQ(name, "Velmora_P3D-" + std::to_string(getuid()) + ".lock");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::filesystem::path folder = runtime != nullptr && *runtime != '\0' ? runtime : "/tmp";
    EXPECT_EQ(defaultSingleInstanceLockFile().parent_path(), folder);
}

}  // namespace
}  // namespace orv::platform
