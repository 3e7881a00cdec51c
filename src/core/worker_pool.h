#pragma once
// The worker threads of a scan: the file tasks of the livery walk and of the airports walk run on a fixed
// number of threads, started once for the walk, instead of a thread started for every file. No more tasks run
// at once than there are workers; as many again may wait for one, so that a worker that ends a task goes on
// with the next without being woken for it, and the walk waits while that many wait.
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

    // Hands the task over, waiting while as many tasks wait as there are workers; without any worker (none
    // could be started) the task runs on the calling thread. The task must not throw: what it raises is
    // dropped.
    void run(std::function<void()> task);

    [[nodiscard]] std::size_t workers() const { return m_threads.size(); }

  private:
    void work();

    std::mutex m_mutex;  // guards m_tasks and m_stopping; taken alone
    std::condition_variable m_taskWaiting;
    std::condition_variable m_workerFree;
    std::deque<std::function<void()>> m_tasks;  // handed over, not yet taken by a worker
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

}  // namespace orv
