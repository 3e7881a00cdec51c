#pragma once
// SIGINT and SIGTERM as requests to close the program, so that it ends the way its close button ends it
// instead of being killed in the middle of its work.
// - Linux: while a StopSignals object watches, the two signals are blocked in the thread that started it and
//   in every thread started after it (they inherit the mask), and a thread of its own hands each one to a
//   function.
// - Windows: the console's Ctrl-C and Ctrl-Break (SIGINT) and its close, logoff and shutdown (SIGTERM), when
//   the program has a console; the system calls the handler on a thread of its own.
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
#ifdef _WIN32
    bool m_watching = false;
#else
    int m_signalFd = -1;
    int m_wakeFd = -1;
    bool m_maskChanged = false;
    sigset_t m_previousMask{};
#endif
    std::thread m_thread;
};

}  // namespace orv::platform
