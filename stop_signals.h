#pragma once
// SIGINT and SIGTERM as requests to close the program: while a StopSignals object watches, the two signals
// are blocked in every thread started after it (they inherit the mask) and a thread of its own hands each
// one to a function, so that the program can end the way its close button ends it instead of being killed
// in the middle of its work.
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
    // Ends the watching thread and restores the calling thread's signal mask as it was before start().
    void stop();

  private:
    void watch();

    std::function<void(int)> m_onSignal;
    int m_signalFd = -1;
    int m_wakeFd = -1;
    bool m_maskChanged = false;
    std::thread m_thread;
};

}  // namespace orv::platform
