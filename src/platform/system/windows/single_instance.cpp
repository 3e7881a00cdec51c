/*
 * Lets one instance of the program run at a time by means of a named mutex. The mutex is never
 * locked: its existence is the sign, and it lasts as long as a handle to it is open. acquire keeps
 * that handle in m_handle, where -1 means none, and the destructor closes it.
 */
#include "platform/system/single_instance.h"

#include <windows.h>

#include <system_error>
#include <utility>

#include "platform/system/win_error.h"
#include "platform/system/windows/wide_text.h"

namespace orv::platform {

namespace {

std::wstring mutexName(std::string_view name) {
    return L"Local\\" + windows::wideOrEmpty(name);
}

}  // namespace

std::vector<std::filesystem::path> defaultSingleInstanceLockFiles(std::string_view /*name*/) {
    return {};  // a mutex, no file
}

SingleInstance::SingleInstance() : m_mutexName(mutexName("$Velmora_P3D$")) {}

SingleInstance::SingleInstance(std::string_view name) : m_mutexName(mutexName(name)) {}

// The candidate paths are only stored; acquire decides by the mutex alone.
SingleInstance::SingleInstance(std::vector<std::filesystem::path> candidates)
    : m_candidates(std::move(candidates)), m_mutexName(mutexName("$Velmora_P3D$")) {}

SingleInstance::~SingleInstance() {
    if (m_handle != -1) {
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));  // the mutex goes with its last handle
    }
}

SingleInstance::Result SingleInstance::acquire() {
    // Asking again while holding the mutex succeeds; creating it anew would find our own and
    // report another holder.
    if (m_handle != -1) {
        return Result::acquired;
    }
    m_failure.clear();
    HANDLE mutex = CreateMutexW(nullptr, FALSE, m_mutexName.c_str());
    // Read even on success, since only this code tells a new mutex from an existing one.
    const DWORD error = GetLastError();
    if (mutex == nullptr) {
        m_failure = "CreateMutexW failed: " + windowsErrorCategory().message(static_cast<int>(error));
        return Result::failed;
    }
    if (error == ERROR_ALREADY_EXISTS) {
        // Keeping this handle would hold the name alive after the other instance has ended.
        CloseHandle(mutex);
        return Result::heldByAnother;
    }
    m_handle = reinterpret_cast<std::intptr_t>(mutex);
    return Result::acquired;
}

}  // namespace orv::platform
