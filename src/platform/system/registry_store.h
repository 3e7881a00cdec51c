#pragma once
// The Linux stand-in's registry store (registry.h): the text file that holds HKEY_LOCAL_MACHINE there, and
// its parse. Only the Linux build has it; on Windows the registry is the system's.
//
// Only HKEY_LOCAL_MACHINE has content; its keys and string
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
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/system/registry.h"

namespace orv::platform {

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

}  // namespace orv::platform
