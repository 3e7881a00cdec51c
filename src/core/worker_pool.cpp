#include "core/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace orv {

WorkerPool::WorkerPool(int workers) {
    const auto count = static_cast<std::size_t>(std::max(1, workers));
    m_threads.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            m_threads.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            break;  // the workers started so far do the work
        }
    }
}

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_taskWaiting.notify_all();
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

void WorkerPool::run(std::function<void()> task) {
    if (m_threads.empty()) {
        try {
            task();
        } catch (...) {  // NOLINT(bugprone-empty-catch): dropped, as on a worker
        }
        return;
    }
    {
        std::unique_lock lock(m_mutex);
        // Room for as many waiting tasks as there are workers: a worker that ends its task takes the next one
        // without going to sleep and being woken for it.
        m_workerFree.wait(lock, [this] { return m_tasks.size() < m_threads.size(); });
        m_tasks.push_back(std::move(task));
    }
    m_taskWaiting.notify_one();
}

void WorkerPool::work() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_taskWaiting.wait(lock, [this] { return !m_tasks.empty() || m_stopping; });
        if (m_tasks.empty()) {
            return;  // stopping, and nothing is left to do
        }
        std::function<void()> task = std::move(m_tasks.front());
        m_tasks.pop_front();
        lock.unlock();
        m_workerFree.notify_one();
        try {
            task();
        } catch (...) {  // NOLINT(bugprone-empty-catch): a task reports its own failures
        }
        lock.lock();
    }
}

}  // namespace orv
