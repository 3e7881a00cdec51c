/*
 * Holds the engine message queue; posting copies the message in under the mutex.
 */
#include "fleet/engine_messages.h"

namespace orv {

std::mutex g_engineMessageMutex;
std::vector<EngineMessage> g_engineMessages;

void gf_postEngineMessage(const EngineMessage& message) {
    const std::lock_guard lock(g_engineMessageMutex);
    g_engineMessages.push_back(message);
}

}  // namespace orv
