#pragma once
// The worker threads of a scan: the file tasks of the livery walk and of the airports walk run on a fixed
// number of threads, started once for the walk, instead of a thread started for every file. A task is
// handed over only to a worker that is free, so that no more tasks are under way than there are workers and
// the walk waits (as it waited for a worker slot) while all of them are busy.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orv {

class WorkerPool {
  public:
    // Starts that many workers (at least one); fewer when the system refuses more threads.
    explicit WorkerPool(int workers);
    // Waits until every task handed over has ended, then ends the workers.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Hands the task to a free worker, waiting while every worker is busy; without any worker (none could
    // be started) the task runs on the calling thread. The task must not throw: what it raises is dropped.
    void run(std::function<void()> task);

    [[nodiscard]] std::size_t workers() const { return m_threads.size(); }

  private:
    void work();

    std::mutex m_mutex;  // guards m_tasks, m_idle and m_stopping; taken alone
    std::condition_variable m_taskWaiting;
    std::condition_variable m_workerFree;
    std::deque<std::function<void()>> m_tasks;  // handed over, not yet taken by a worker
    std::size_t m_idle = 0;                     // workers waiting for a task
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace orv
