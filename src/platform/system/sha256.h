#pragma once
// SHA-256 of a byte stream, fed in pieces: OpenSSL on Linux, the system's own (BCrypt) on Windows.
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>

namespace orv::platform {

using Sha256Digest = std::array<std::byte, 32>;

class Sha256 {
  public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // False once any step failed; the digest is then never given.
    bool update(std::span<const std::byte> bytes);
    // The digest of everything fed; std::nullopt when a step failed. The object is used up afterwards.
    [[nodiscard]] std::optional<Sha256Digest> finish();

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

}  // namespace orv::platform
