#include "platform/system/stop_signals.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <gtest/gtest.h>

namespace orv::platform {
namespace {

// In a fresh child process, so that no thread of the test program can take the signal: the exit code
// is the signal the watcher handed on, 99 when none came; a signal that nobody watches kills the child.
int signalInChild(int signal, bool watch) {
    const pid_t child = fork();
    if (child == 0) {
        std::atomic<int> received{0};
        StopSignals signals;
        if (watch && !signals.start([&](int s) { received.store(s); })) {
            _exit(98);
        }
        ::kill(::getpid(), signal);
        for (int i = 0; i < 2000 && received.load() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        signals.stop();
        _exit(received.load() != 0 ? received.load() : 99);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(StopSignals, HandsSigintAndSigtermToTheWatcherInsteadOfEndingTheProcess) {
    EXPECT_EQ(signalInChild(SIGINT, true), SIGINT);
    EXPECT_EQ(signalInChild(SIGTERM, true), SIGTERM);
    EXPECT_EQ(signalInChild(SIGTERM, false), -SIGTERM);
}

TEST(StopSignals, StopGivesTheSignalMaskBack) {
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    {
        StopSignals signals;
        ASSERT_TRUE(signals.start([](int) {}));
        sigset_t during;
        pthread_sigmask(SIG_SETMASK, nullptr, &during);
        EXPECT_EQ(sigismember(&during, SIGTERM), 1);
    }
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGTERM), sigismember(&before, SIGTERM));
    EXPECT_EQ(sigismember(&after, SIGINT), sigismember(&before, SIGINT));
}

}  // namespace
}  // namespace orv::platform
