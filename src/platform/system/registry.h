#pragma once
// Reading the registry of HKEY_LOCAL_MACHINE, in the shape of the Windows calls (RegOpenKeyExW,
// RegGetValueW, RegCloseKey) with types of our own. On Windows these are the system's calls, in the view that
// the access rights ask for (kKeyWow64_64Key: the 64-bit view). On Linux a read-only stand-in answers them
// from a text store (registry_store.h).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::platform {

// A registry key handle. The predefined root keys have fixed values; opened keys get fresh ones.
enum class RegHandle : std::uintptr_t {};

inline constexpr RegHandle kNullRegHandle{0};
inline constexpr RegHandle kHkeyClassesRoot{1};
inline constexpr RegHandle kHkeyCurrentUser{2};
inline constexpr RegHandle kHkeyLocalMachine{3};
inline constexpr RegHandle kHkeyUsers{4};
inline constexpr RegHandle kHkeyPerformanceData{5};
inline constexpr RegHandle kHkeyCurrentConfig{6};
inline constexpr RegHandle kHkeyCurrentUserLocalSettings{7};
inline constexpr RegHandle kHkeyPerformanceText{8};
inline constexpr RegHandle kHkeyPerformanceNlstext{9};

[[nodiscard]] bool isPredefinedRegKey(RegHandle key);

// Access rights of an opening. The store is read-only; the rights are accepted as given.
inline constexpr std::uint32_t kKeyRead = 1u << 0;
inline constexpr std::uint32_t kKeyWow64_64Key = 1u << 8;

enum class RegType : std::uint32_t { none = 0, sz = 1, dword = 4 };

// Type restrictions of regGetValue.
inline constexpr std::uint32_t kRegRestrictSz = 1u << 1;
inline constexpr std::uint32_t kRegRestrictDword = 1u << 4;

// Opens `subKey` below a predefined root key. Returns 0 and the new handle in `result`, or
// kErrorFileNotFound (no such key) / kErrorInvalidHandle (the parent is not a predefined root key).
std::int32_t regOpenKeyEx(RegHandle parent, std::u16string_view subKey, std::uint32_t options,
                          std::uint32_t access, RegHandle* result);

// Reads a value of an opened key. Its bytes are reported in `byteCount`: a string as UTF-16 code units in
// native byte order followed by a terminating null unit, a dword as 4 bytes. With an empty `data` only the
// size is reported; a `data` that is too small gives kErrorMoreData. A value whose type `typeRestriction`
// does not allow gives kErrorUnsupportedType; a missing value kErrorFileNotFound; an unknown handle
// kErrorInvalidHandle.
std::int32_t regGetValue(RegHandle key, std::u16string_view valueName, std::uint32_t typeRestriction,
                         RegType* type, std::span<std::byte> data, std::uint32_t* byteCount);

// Closes an opened key: 0, or kErrorInvalidHandle for a handle that is not open. Closing a predefined root
// key does nothing and succeeds.
std::int32_t regCloseKey(RegHandle key);

// The number of keys opened and not yet closed (tests look for leaked handles).
std::size_t openRegKeyCount();

}  // namespace orv::platform
