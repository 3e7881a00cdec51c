#pragma once
// Runs a Simulator on a thread of its own: frames at the world's frame rate, and in between everything the
// clients send. Other threads reach the simulator only through call().
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "simulator/simulator.h"

namespace orv::simulator {

class SimulatorThread {
  public:
    // The simulator listens before this returns; what keeps it from listening is thrown here.
    explicit SimulatorThread(SimulatorOptions options);
    ~SimulatorThread();
    SimulatorThread(const SimulatorThread&) = delete;
    SimulatorThread& operator=(const SimulatorThread&) = delete;

    // Runs the action on the simulator's thread between two frames and waits for it; what the action throws
    // is thrown here. Not from inside an action.
    void call(const std::function<void(Simulator&)>& action);
    // Ends the thread; the simulator closes its connections when this object ends. Also ends it when a
    // frame or a pump has failed (a call then throws).
    void stop();

  private:
    struct Command {
        const std::function<void(Simulator&)>* action = nullptr;
        std::exception_ptr error;
        bool done = false;
    };

    void run();
    void loop();
    void runCommands();

    Simulator m_simulator;
    std::mutex m_mutex;  // guards m_commands and every Command in it; taken alone
    std::condition_variable m_done;
    std::deque<Command*> m_commands;
    bool m_finished = false;  // the thread has left its loop; under m_mutex
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

}  // namespace orv::simulator
