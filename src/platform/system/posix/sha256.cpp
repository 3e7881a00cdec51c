/*
 * Hashes a byte stream through OpenSSL's EVP interface. One flag carries the success of the steps
 * so far: once it is false, update() and finish() skip OpenSSL and report failure.
 */
#include "platform/system/sha256.h"

#include <openssl/evp.h>

namespace orv::platform {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    bool ok = false;
};

Sha256::Sha256() : m_state(std::make_unique<State>()) {
    m_state->context = EVP_MD_CTX_new();
    m_state->ok =
        m_state->context != nullptr && EVP_DigestInit_ex(m_state->context, EVP_sha256(), nullptr) == 1;
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(m_state->context);
}

bool Sha256::update(std::span<const std::byte> bytes) {
    if (m_state->ok && !bytes.empty()) {
        m_state->ok = EVP_DigestUpdate(m_state->context, bytes.data(), bytes.size()) == 1;
    }
    return m_state->ok;
}

std::optional<Sha256Digest> Sha256::finish() {
    Sha256Digest digest{};
    unsigned int length = 0;
    const bool ok =
        m_state->ok &&
        EVP_DigestFinal_ex(m_state->context, reinterpret_cast<unsigned char*>(digest.data()), &length) == 1 &&
        length == digest.size();
    // Cleared even after success, because a finalised context takes no more data; a later update()
    // or finish() then fails.
    m_state->ok = false;
    if (!ok) {
        return std::nullopt;
    }
    return digest;
}

}  // namespace orv::platform
