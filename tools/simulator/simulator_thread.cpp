/*
 * One thread owns the simulator and alternates between queued commands, frames and pumping the
 * connections. A caller queues a command that lives on its own stack, wakes the pump and waits
 * until the command is marked done. The mutex guards the queue and the commands' results, but is
 * not held while an action runs.
 */
#include "simulator/simulator_thread.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace orv::simulator {

// The thread is the last member, so all it uses is constructed before it starts.
SimulatorThread::SimulatorThread(SimulatorOptions options)
    : m_simulator(std::move(options)), m_thread([this] { run(); }) {}

SimulatorThread::~SimulatorThread() {
    stop();
}

// The flag is set before the wake, so the woken loop sees it. A repeated call finds nothing to
// join.
void SimulatorThread::stop() {
    m_stop.store(true);
    m_simulator.wake();
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

void SimulatorThread::call(const std::function<void(Simulator&)>& action) {
    Command command;
    command.action = &action;
    {
        std::lock_guard lock(m_mutex);
        // Checked under the lock that run() takes to finish, so no command is queued after the
        // last clearing.
        if (m_finished) {
            throw std::runtime_error("the simulator has stopped");
        }
        m_commands.push_back(&command);
    }
    m_simulator.wake();
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return command.done; });
    if (command.error) {
        std::rethrow_exception(command.error);
    }
}

void SimulatorThread::runCommands() {
    for (;;) {
        Command* command = nullptr;
        {
            std::lock_guard lock(m_mutex);
            if (m_commands.empty()) {
                return;
            }
            command = m_commands.front();
            m_commands.pop_front();
        }
        std::exception_ptr error;
        try {
            (*command->action)(m_simulator);
        } catch (...) {
            error = std::current_exception();
        }
        // Once done is set and the lock released, the caller may destroy the command; it must not
        // be touched afterwards.
        std::lock_guard lock(m_mutex);
        command->error = error;
        command->done = true;
        m_done.notify_all();
    }
}

void SimulatorThread::run() {
    try {
        loop();
    } catch (...) {
        m_stop.store(true);
    }
    // Whoever still waits is told that nothing will run any more.
    std::lock_guard lock(m_mutex);
    m_finished = true;
    for (Command* command : m_commands) {
        command->error = std::make_exception_ptr(std::runtime_error("the simulator has stopped"));
        command->done = true;
    }
    m_commands.clear();
    m_done.notify_all();
}

void SimulatorThread::loop() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(1.0 / m_simulator.world().frameRate()));
    auto next = Clock::now() + period;
    while (!m_stop.load()) {
        runCommands();
        const auto now = Clock::now();
        if (now >= next) {
            m_simulator.runFrame();
            next += period;
            // After a stall the frames resume at their rate instead of catching up in a burst.
            if (now - next > std::chrono::seconds(1)) {
                next = now + period;
            }
        } else {
            // The wait ends at the next frame, or after 100 ms at most.
            m_simulator.pump(std::min<Clock::duration>(next - now, std::chrono::milliseconds(100)));
        }
    }
}

}  // namespace orv::simulator
