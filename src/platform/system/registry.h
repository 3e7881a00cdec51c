#pragma once
// A read-only stand-in of the Windows registry. Only HKEY_LOCAL_MACHINE has content; its keys and string
// values come from a small text file in the user's application-data folder, "Velmora_P3D-registry.txt":
/*
    ; a comment (also lines starting with '#'); blank lines are ignored
    [SOFTWARE\Lockheed Martin\Prepar3D v5]
    SetupPath=sz:D:\Prepar3D v5\
    Other=dword:5
*/
// A line in brackets starts a key (its path below HKEY_LOCAL_MACHINE); the lines after it are its values as
// name=type:data, with the type "sz" (a string: the rest of the line exactly, UTF-8) or "dword" (a decimal
// number 0..4294967295). Blanks around a key path, a value name and the type are ignored. Key paths and
// value names compare case-insensitively (ASCII letters) as in the registry; a later value of the same
// name replaces an earlier one. Lines of any other form are ignored. A key exists only when it has its own
// section. The file is read afresh at every opening of a key; a missing file means an empty registry.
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

// The store file: <application-data folder>/Velmora_P3D-registry.txt unless another file was set; empty
// when the application-data folder is unknown (then the registry is empty).
std::filesystem::path registryStorePath();

// Points the store at another file (tests); std::nullopt returns to the default file.
void setRegistryStorePath(std::optional<std::filesystem::path> path);

// One value of a key as the store holds it.
struct RegStoreValue {
    std::u16string name;  // case-folded
    RegType type = RegType::none;
    std::vector<std::byte> bytes;  // as regGetValue gives them
};

// The values of the key at `keyPath` (compared case-insensitively) in a store text of the file's format, by
// their folded names; std::nullopt when the text has no section for the key. The same parse as the one of
// the store file at an opening, without the file (the fuzz target).
[[nodiscard]] std::optional<std::vector<RegStoreValue>> parseRegistryKey(std::string_view storeText,
                                                                         std::u16string_view keyPath);

// The number of keys opened and not yet closed (tests look for leaked handles).
std::size_t openRegKeyCount();

}  // namespace orv::platform
