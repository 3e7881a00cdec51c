/*
 * Computes a SHA-256 digest piece by piece with the Windows CNG library. The constructor opens the
 * provider and a hash object, update feeds bytes in order, and finish gives the digest once. A
 * failure at any step is remembered, so callers may check only the result of finish.
 */
#include "platform/system/sha256.h"

#include <windows.h>

#include <bcrypt.h>

#include <limits>

namespace orv::platform {

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // True only while the hash can take more data; once false it stays false.
    bool ok = false;
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    // An NTSTATUS of zero or more is success. The order matters, because the hash is created from
    // the opened provider.
    m_state->ok =
        BCryptOpenAlgorithmProvider(&m_state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) >= 0 &&
        BCryptCreateHash(m_state->algorithm, &m_state->hash, nullptr, 0, nullptr, 0, 0) >= 0;
}

// Handles that were never obtained are still null and are skipped; the hash goes before the
// provider it came from.
Sha256::~Sha256() {
    if (m_state->hash != nullptr) {
        BCryptDestroyHash(m_state->hash);
    }
    if (m_state->algorithm != nullptr) {
        BCryptCloseAlgorithmProvider(m_state->algorithm, 0);
    }
}

bool Sha256::update(std::span<const std::byte> bytes) {
    while (m_state->ok && !bytes.empty()) {
        // CNG takes a ULONG length, so larger input is split: 5 GiB goes in as 4294967295 bytes
        // and then 1073741825.
        const std::size_t piece = std::min<std::size_t>(bytes.size(), std::numeric_limits<ULONG>::max());
        // BCryptHashData does not write to its input; its parameter is not const.
        auto* data = const_cast<PUCHAR>(reinterpret_cast<const UCHAR*>(bytes.data()));
        m_state->ok = BCryptHashData(m_state->hash, data, static_cast<ULONG>(piece), 0) >= 0;
        bytes = bytes.subspan(piece);
    }
    return m_state->ok;
}

std::optional<Sha256Digest> Sha256::finish() {
    Sha256Digest digest{};
    const bool ok = m_state->ok && BCryptFinishHash(m_state->hash, reinterpret_cast<PUCHAR>(digest.data()),
                                                    static_cast<ULONG>(digest.size()), 0) >= 0;
    // A finished hash object takes no more data, so later calls to update return false and to
    // finish nullopt.
    m_state->ok = false;
    if (!ok) {
        return std::nullopt;
    }
    return digest;
}

}  // namespace orv::platform
