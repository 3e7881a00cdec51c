#pragma once
// The airports scan of one scenery folder: a walk over the folder tree that picks the scenery files holding
// airports and reads each in a file task on a thread of its own, at most g_maxWorkers at a time. A failing
// task or directory entry costs a scan-log line, not the scan; the walk returns only when every task it
// started has ended.
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace orv {

// The slots of the tasks that may run at once: the walk takes one before it starts a task and waits while
// none is free; the task gives it back when it ends.
class WorkerSlots {
  public:
    explicit WorkerSlots(int limit);
    WorkerSlots(const WorkerSlots&) = delete;
    WorkerSlots& operator=(const WorkerSlots&) = delete;
    ~WorkerSlots() = default;

    void acquire();
    void release();

  private:
    std::mutex m_mutex;  // guards m_free; taken alone
    std::condition_variable m_freed;
    int m_free;
};

// Walks the folder (links to folders followed, each folder once; unreadable folders skipped; nothing below
// the stock scenery folder) and reads every candidate scenery file in a task. Stops starting tasks when an
// exit is under way.
void lf_scanFolderForAirports(const std::filesystem::path& folder);

// Exactly ".BGL" or ".bgl".
bool lf_isBglFile(std::string_view extension);

// The file task: reads the file whole and every airport record with a four-character identifier. Lowers
// g_runningWorkers when it ends; a failure is logged with the path and thrown on.
void lf_toParkingPositions(const std::filesystem::path& bglPath);

}  // namespace orv
