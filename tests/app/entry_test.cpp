#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/entry.h"
#include "platform/system/single_instance.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

// The lock lives in the runtime folder, pointed at a folder of the test's own (Linux; on Windows it is the
// named mutex of the logon session).
class SecondInstanceTest : public ::testing::Test {
  protected:
#ifndef _WIN32
    void SetUp() override {
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
            m_previousRuntime = runtime;
        }
        ::setenv("XDG_RUNTIME_DIR", m_runtime.path().c_str(), 1);
    }
    void TearDown() override {
        if (m_previousRuntime) {
            ::setenv("XDG_RUNTIME_DIR", m_previousRuntime->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
#endif

    TempDir m_runtime;
    TempWorkDir m_work;
    std::optional<std::string> m_previousRuntime;
};

TEST_F(SecondInstanceTest, EndsWithMinusOneAndLeavesTheRunningInstanceAndItsLogAlone) {
    platform::SingleInstance running;
    ASSERT_EQ(running.acquire(), platform::SingleInstance::Result::acquired);
    writeFile("Log.txt", "the running instance's log\n");

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(wWinMain(), -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Velmora_P3D runs already for this user; this copy does not start\n");

    EXPECT_EQ(readFile("Log.txt"), "the running instance's log\n");
    EXPECT_FALSE(std::filesystem::exists("Log0.txt"));
    // The first instance still holds its lock.
    platform::SingleInstance third;
    EXPECT_EQ(third.acquire(), platform::SingleInstance::Result::heldByAnother);
}

}  // namespace
}  // namespace orv::test
