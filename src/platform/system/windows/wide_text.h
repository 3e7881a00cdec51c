#pragma once
// Private to the Windows platform files: UTF-8 <-> UTF-16 for the wide (W) system calls, which are the only
// ones this program makes. Invalid input gives an empty result and false.
#include <string>
#include <string_view>

namespace orv::platform::windows {

[[nodiscard]] bool toWide(std::string_view utf8, std::wstring& out);
[[nodiscard]] bool toUtf8(std::wstring_view wide, std::string& out);
// The same, with an invalid input replaced by what can be made of it (for messages only).
[[nodiscard]] std::wstring wideOrEmpty(std::string_view utf8);
[[nodiscard]] std::string utf8OrEmpty(std::wstring_view wide);

}  // namespace orv::platform::windows
