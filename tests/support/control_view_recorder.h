#pragma once
// A ControlView that records what the settings asked of the window, as short readable lines.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/settings.h"

namespace orv::test {

class ControlViewRecorder : public ControlView {
  public:
    void setChecked(std::uint16_t controlId, bool checked) override {
        add(fmt::format("check {} {}", controlId, checked ? 1 : 0));
    }
    void showText(std::uint16_t controlId, const std::string& text) override {
        add(fmt::format("text {} {}", controlId, text));
    }
    void setEnabled(std::uint16_t controlId, bool enabled) override {
        add(fmt::format("enable {} {}", controlId, enabled ? 1 : 0));
    }
    void repaintControls() override { add("repaint"); }

    [[nodiscard]] std::vector<std::string> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

  private:
    void add(std::string call) {
        std::lock_guard lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// Tells every setting control that the window has (or has not) created it.
inline void setAllControlsExist(bool exist) {
    for (Parameter* p : gf_allParameters()) {
        if (auto* c = dynamic_cast<ParameterControl*>(p)) {
            c->setControlExists(exist);
        }
    }
}

}  // namespace orv::test
