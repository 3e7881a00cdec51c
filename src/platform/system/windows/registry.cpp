/*
 * Opens, reads and closes registry keys for callers that hold RegHandle numbers instead of HKEY
 * values. The small numbers of the predefined roots are translated on each call, and an opened
 * key's number is its HKEY. A key from regOpenKeyEx must be given back to regCloseKey; a shared
 * counter follows the keys still open. Results are Windows error codes.
 */
#include "platform/system/registry.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "platform/system/win_error.h"

namespace orv::platform {

namespace {

// Raised only by a successful open and lowered only by a successful close. It is atomic, so calls
// on several threads lose no count.
std::atomic<std::size_t> g_openKeys{0};

// The system's predefined root keys for ours (1..9); an opened key's handle is the system's HKEY itself.
HKEY toHkey(RegHandle key) {
    switch (key) {
        case kHkeyClassesRoot:
            return HKEY_CLASSES_ROOT;
        case kHkeyCurrentUser:
            return HKEY_CURRENT_USER;
        case kHkeyLocalMachine:
            return HKEY_LOCAL_MACHINE;
        case kHkeyUsers:
            return HKEY_USERS;
        case kHkeyPerformanceData:
            return HKEY_PERFORMANCE_DATA;
        case kHkeyCurrentConfig:
            return HKEY_CURRENT_CONFIG;
        case kHkeyCurrentUserLocalSettings:
            return HKEY_CURRENT_USER_LOCAL_SETTINGS;
        case kHkeyPerformanceText:
            return HKEY_PERFORMANCE_TEXT;
        case kHkeyPerformanceNlstext:
            return HKEY_PERFORMANCE_NLSTEXT;
        default:
            // Undoes the cast with which regOpenKeyEx stored the system's handle.
            return reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(key));
    }
}

// Only the read bit and the 64-bit view bit are carried over; other bits of access are dropped.
REGSAM toSam(std::uint32_t access) {
    REGSAM sam = 0;
    if ((access & kKeyRead) != 0) {
        sam |= KEY_READ;
    }
    if ((access & kKeyWow64_64Key) != 0) {
        sam |= KEY_WOW64_64KEY;
    }
    return sam;
}

// The same bits as the system's RRF_RT_REG_SZ and RRF_RT_REG_DWORD.
static_assert(kRegRestrictSz == RRF_RT_REG_SZ && kRegRestrictDword == RRF_RT_REG_DWORD);
// regGetValue casts the system's type number straight to RegType, which needs these values to
// agree.
static_assert(static_cast<DWORD>(RegType::sz) == REG_SZ && static_cast<DWORD>(RegType::dword) == REG_DWORD);

// Besides changing the character type, the copy supplies the terminating null that the system
// calls need and a view may lack.
std::wstring wideOf(std::u16string_view text) {
    return {text.begin(), text.end()};
}

}  // namespace

// A range test, so the root constants must stay contiguous, with these two as the lowest and
// highest.
bool isPredefinedRegKey(RegHandle key) {
    return key >= kHkeyClassesRoot && key <= kHkeyPerformanceNlstext;
}

std::int32_t regOpenKeyEx(RegHandle parent, std::u16string_view subKey, std::uint32_t options,
                          std::uint32_t access, RegHandle* result) {
    if (result == nullptr) {
        return kErrorInvalidParameter;
    }
    *result = kNullRegHandle;
    // Only a root may be the parent. A key opened earlier is refused, so a nested key is reached
    // by its whole path in subKey. The result is already the null handle on this and later
    // failures.
    if (!isPredefinedRegKey(parent)) {
        return kErrorInvalidHandle;
    }
    HKEY opened = nullptr;
    const std::wstring wideSubKey = wideOf(subKey);
    const LSTATUS status = RegOpenKeyExW(toHkey(parent), wideSubKey.c_str(), options, toSam(access), &opened);
    if (status != ERROR_SUCCESS) {
        return static_cast<std::int32_t>(status);
    }
    ++g_openKeys;
    *result = static_cast<RegHandle>(reinterpret_cast<std::uintptr_t>(opened));
    return kErrorSuccess;
}

std::int32_t regGetValue(RegHandle key, std::u16string_view valueName, std::uint32_t typeRestriction,
                         RegType* type, std::span<std::byte> data, std::uint32_t* byteCount) {
    // Without a buffer and without a place for the size, the call could return no data or length.
    if (data.empty() && byteCount == nullptr) {
        return kErrorInvalidParameter;
    }
    const std::wstring name = wideOf(valueName);
    DWORD valueType = REG_NONE;
    // In and out: the buffer's capacity in bytes goes in, and the size of the value comes back.
    DWORD size = static_cast<DWORD>(data.size());
    // RRF_NOEXPAND: no other type than the ones asked for comes back.
    const LSTATUS status = RegGetValueW(toHkey(key), nullptr, name.c_str(), typeRestriction | RRF_NOEXPAND,
                                        &valueType, data.empty() ? nullptr : data.data(), &size);
    // ERROR_MORE_DATA passes on so that type and byteCount are still filled and the caller can
    // retry with a larger buffer. A dword read into two bytes returns that code with a byteCount
    // of 4.
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA) {
        return static_cast<std::int32_t>(status);
    }
    if (type != nullptr) {
        *type = static_cast<RegType>(valueType);
    }
    if (byteCount != nullptr) {
        *byteCount = size;
    }
    return static_cast<std::int32_t>(status);
}

std::int32_t regCloseKey(RegHandle key) {
    // Roots were never opened or counted here, so closing one succeeds without touching the system
    // or the counter.
    if (isPredefinedRegKey(key)) {
        return kErrorSuccess;
    }
    const LSTATUS status = RegCloseKey(toHkey(key));
    if (status == ERROR_SUCCESS) {
        --g_openKeys;
    }
    return static_cast<std::int32_t>(status);
}

std::size_t openRegKeyCount() {
    return g_openKeys.load();
}

}  // namespace orv::platform
