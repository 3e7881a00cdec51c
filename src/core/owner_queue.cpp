// The owner's command queue: the one way other threads reach the state of the start-up / main-loop thread.
#include "core/owner_queue.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "core/log.h"

namespace orv {

namespace {

// Guards every variable below. Taken alone and only for the bookkeeping: no command runs while it is held.
std::mutex g_ownerMutex;
std::condition_variable g_ownerIdle;  // a command run at once has finished
bool g_runOwnsState = false;
// While no run owns the state, one thread at a time runs posted commands; the posts made meanwhile wait
// here and that thread runs them too, so two commands never touch the state at the same time and no
// poster ever blocks (the window thread must never wait for another thread).
bool g_directRunning = false;
std::deque<std::function<void()>> g_queue;

void lf_runCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& e) {
        gf_writeLogWarning(fmt::format("owner command failed: {}", e.what()));
    } catch (...) {
        gf_writeLogWarning("owner command failed");
    }
}

// Runs queued commands until the queue is empty. Called with the lock held; returns with it held.
void lf_runQueued(std::unique_lock<std::mutex>& lock) {
    while (!g_queue.empty()) {
        std::function<void()> command = std::move(g_queue.front());
        g_queue.pop_front();
        lock.unlock();
        lf_runCommand(command);
        lock.lock();
    }
}

}  // namespace

void gf_postToOwner(std::function<void()> command) {
    if (!command) {
        return;
    }
    std::unique_lock lock(g_ownerMutex);
    g_queue.push_back(std::move(command));
    if (g_runOwnsState || g_directRunning) {
        return;  // the owner, or the thread already running commands, takes it
    }
    g_directRunning = true;
    lf_runQueued(lock);
    g_directRunning = false;
    g_ownerIdle.notify_all();
}

void gf_beginOwnerRun() {
    std::unique_lock lock(g_ownerMutex);
    g_ownerIdle.wait(lock, [] { return !g_directRunning; });
    g_runOwnsState = true;
}

void gf_runOwnerCommands() {
    std::unique_lock lock(g_ownerMutex);
    lf_runQueued(lock);
}

void gf_endOwnerRun() {
    std::unique_lock lock(g_ownerMutex);
    lf_runQueued(lock);
    g_runOwnsState = false;
}

}  // namespace orv
