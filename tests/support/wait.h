#pragma once
// Waiting in tests for what another thread does. The limits are generous: a busy machine may leave a thread
// without the CPU for seconds, and a wait that ends early only costs time when the test already failed.
#include <chrono>
#include <functional>
#include <thread>

namespace orv::test {

inline constexpr std::chrono::seconds kPatience{20};

// True as soon as the condition holds; false when it has not within the limit.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = kPatience) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace orv::test
