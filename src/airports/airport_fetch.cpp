/*
 * Answers where an airport's file can be read without making the caller wait for a download. The
 * first question about a code stores a placeholder and queues the code; a single worker thread
 * looks it up and replaces the placeholder, so callers ask again until the answer is there.
 * Answers stay in memory, and fetched copies on disk, until a reset. A switch for tests bypasses
 * queue and worker and does the look-up in the calling thread.
 */
#include "airports/airport_fetch.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "airports/airport_location.h"
#include "airports/safe_names.h"
#include "core/folders.h"
#include "core/log.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Where fetched copies of archived airport files are kept for the run.
fs::path lf_fetchedFolder() {
    return g_airportsFolder / "fetched";
}

// The look-up of one airport, on the worker thread: the file's location, and for an archived one a copy.
AirportFileAnswer lf_lookUp(const std::string& icao) {
    AirportFileAnswer answer;
    // Set first, so an early return or an exception leaves the answer at none.
    answer.state = AirportFileAnswer::State::none;
    try {
        const std::string location = gf_findApf(icao);
        if (location.empty()) {
            return answer;
        }
        answer.location = location;
        // A location that begins with "airports" is read where it is; other locations are
        // downloaded to a copy first.
        if (location.starts_with("airports")) {
            answer.readable = location;
            answer.state = AirportFileAnswer::State::found;
            return answer;
        }
        fs::create_directories(lf_fetchedFolder());
        const fs::path copy = lf_fetchedFolder() / lf_icaoXmlPath(icao);
        // An empty result means the download succeeded.
        if (lf_downloadFromSite(location, copy).empty()) {
            answer.readable = copy;
            answer.state = AirportFileAnswer::State::found;
        }
    } catch (const std::exception& e) {
        // Caught here because an exception that left the worker's thread function would end the
        // program.
        gf_writeLogWarning(fmt::format("looking up the airport file of {}: {}", icao, e.what()));
    }
    return answer;
}

// One worker thread for all look-ups, started with the first one. The mutex guards every member but the
// thread; it is taken alone, never during a look-up.
class AirportFetcher {
  public:
    AirportFetcher() = default;
    AirportFetcher(const AirportFetcher&) = delete;
    AirportFetcher& operator=(const AirportFetcher&) = delete;
    ~AirportFetcher() { stop(); }

    AirportFileAnswer answer(const std::string& icao) {
        std::unique_lock lock(m_mutex);
        const auto known = m_answers.find(icao);
        if (known != m_answers.end()) {
            return known->second;
        }
        // The placeholder makes a repeated question find an entry above, so a code is not queued
        // twice while its look-up is pending.
        m_answers.emplace(icao, AirportFileAnswer{});
        m_waiting.push_back(icao);
        // Not joinable holds before the first start and again after stop() has joined, so a
        // question after a reset starts a new worker. The flag is cleared first, or that worker
        // would return at once.
        if (!m_worker.joinable()) {
            m_stopping = false;
            m_worker = std::thread([this] { work(); });
        }
        m_changed.notify_all();
        return {};
    }

    // Ends the worker once its look-up under way is done, forgets the answers and removes the copies.
    void reset() {
        // Must come before the lock: stop() takes the same mutex, and the worker needs it to
        // finish. Once joined, the worker can no longer write into the folder removed below.
        stop();
        const std::lock_guard lock(m_mutex);
        m_answers.clear();
        m_waiting.clear();
        std::error_code ignored;
        fs::remove_all(lf_fetchedFolder(), ignored);
    }

    void waitIdle() {
        std::unique_lock lock(m_mutex);
        // An empty queue is not enough, since the last code leaves it before its look-up begins.
        m_changed.wait(lock, [this] { return m_waiting.empty() && !m_busy; });
    }

  private:
    void stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
            m_waiting.clear();
        }
        m_changed.notify_all();
        // Joined with the mutex released, because the worker has to lock it again after a look-up
        // before it can see the stop flag.
        if (m_worker.joinable()) {
            m_worker.join();
        }
        const std::lock_guard lock(m_mutex);
        m_busy = false;
        // Questions left unanswered are asked again.
        std::erase_if(m_answers, [](const auto& entry) {
            return entry.second.state == AirportFileAnswer::State::pending;
        });
    }

    void work() {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_stopping) {
                return;
            }
            const std::string icao = std::move(m_waiting.front());
            m_waiting.pop_front();
            m_busy = true;
            // Released for the slow part, so answer() can return to its callers meanwhile.
            lock.unlock();
            AirportFileAnswer found = lf_lookUp(icao);
            lock.lock();
            m_busy = false;
            // A result that arrives during a stop is dropped; its placeholder is still pending and
            // stop() erases it.
            if (!m_stopping) {
                m_answers[icao] = std::move(found);
            }
            // Wakes waitIdle(), which shares this condition variable with the worker.
            m_changed.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::string, AirportFileAnswer> m_answers;
    std::deque<std::string> m_waiting;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_worker;
};

std::atomic<bool> g_fetchInline{false};

AirportFetcher& lf_fetcher() {
    static AirportFetcher fetcher;
    return fetcher;
}

}  // namespace

AirportFileAnswer gf_airportFileAnswer(const std::string& icao) {
    // Checked before the code becomes part of a file path or a queue entry; a refused code is
    // answered none and not stored.
    if (!gf_isSafeIcao(icao)) {
        lf_logUnsafe("airport code", icao);
        return {AirportFileAnswer::State::none, {}, {}};
    }
    if (g_fetchInline.load()) {
        // Nothing is remembered on this path, so each call looks the airport up anew.
        return lf_lookUp(icao);
    }
    return lf_fetcher().answer(icao);
}

void gf_runAirportFetchesInlineForTests(bool inline_) {
    g_fetchInline.store(inline_);
}

void lf_resetAirportFetches() {
    lf_fetcher().reset();
}

void gf_waitForAirportFetchesForTests() {
    lf_fetcher().waitIdle();
}

}  // namespace orv
