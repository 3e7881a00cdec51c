#pragma once
// Shell hooks for the tests of the lower libraries: repaints are counted per strip and exit requests are
// recorded instead of starting an exit.
#include <array>
#include <cstddef>
#include <mutex>
#include <vector>

#include "core/shell.h"

namespace orv::test {

class ShellRecorder : public ShellHooks {
  public:
    struct Exit {
        ExitReason reason = ExitReason::NotYetSet;
        int seconds = 0;
        friend bool operator==(const Exit&, const Exit&) = default;
    };

    void repaintStrip(PanelStrip strip) override {
        std::lock_guard lock(m_mutex);
        ++m_repaints[static_cast<std::size_t>(strip)];
    }
    void startExit(int seconds) override {
        std::lock_guard lock(m_mutex);
        m_exits.push_back({g_exitReason.load(), seconds});
    }

    [[nodiscard]] int repaints(PanelStrip strip) const {
        std::lock_guard lock(m_mutex);
        return m_repaints[static_cast<std::size_t>(strip)];
    }
    [[nodiscard]] std::vector<Exit> exits() const {
        std::lock_guard lock(m_mutex);
        return m_exits;
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_repaints = {};
        m_exits.clear();
    }

  private:
    mutable std::mutex m_mutex;
    std::array<int, 5> m_repaints{};
    std::vector<Exit> m_exits;
};

}  // namespace orv::test
