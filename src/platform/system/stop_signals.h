#pragma once
// SIGINT and SIGTERM as requests to close the program: while a StopSignals object watches, the two signals
// are blocked in the thread that started it and in every thread started after it (they inherit the mask),
// and a thread of its own hands each one to a function. The program then ends the way its close button
// ends it instead of being killed in the middle of its work.
#include <csignal>
#include <functional>
#include <thread>

namespace orv::platform {

class StopSignals {
  public:
    StopSignals() = default;
    ~StopSignals();  // stop()
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // Blocks both signals in the calling thread and starts watching; `onSignal` runs on the watching thread
    // with the signal's number. Call before other threads are started. False (nothing changed) when the
    // signals cannot be watched.
    bool start(std::function<void(int)> onSignal);
    // Ends the watching thread and gives the calling thread back the signal mask it had before start().
    void stop();

  private:
    void watch();

    std::function<void(int)> m_onSignal;
    int m_signalFd = -1;
    int m_wakeFd = -1;
    bool m_maskChanged = false;
    sigset_t m_previousMask{};
    std::thread m_thread;
};

}  // namespace orv::platform
