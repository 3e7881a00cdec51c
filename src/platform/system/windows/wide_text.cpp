/*
 * Strict conversion between UTF-8 and UTF-16 for the Windows calls. toWide and toUtf8 count first,
 * then convert, and report failure by their return value. The OrEmpty forms drop that value and
 * rely on the output being empty after a failure.
 */
#include "platform/system/windows/wide_text.h"

#include <windows.h>

#include <limits>

namespace orv::platform::windows {

bool toWide(std::string_view utf8, std::wstring& out) {
    // Cleared first, so no early return leaves the caller's old text in place.
    out.clear();
    if (utf8.empty()) {
        // Empty input is a success, though the output is empty as well; only the return value
        // tells it from a failure.
        return true;
    }
    if (utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    const int inLength = static_cast<int>(utf8.size());
    // MB_ERR_INVALID_CHARS makes the count fail on malformed UTF-8, before anything is allocated.
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLength, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), inLength, out.data(), length) !=
        length) {
        out.clear();
        return false;
    }
    return true;
}

// Mirrors toWide. The length is in bytes: one unit for "é" gives two.
bool toUtf8(std::wstring_view wide, std::string& out) {
    out.clear();
    if (wide.empty()) {
        return true;
    }
    if (wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return false;
    }
    const int inLength = static_cast<int>(wide.size());
    // WC_ERR_INVALID_CHARS refuses a lone surrogate, which would otherwise become U+FFFD.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), inLength, nullptr, 0,
                                           nullptr, nullptr);
    if (length <= 0) {
        return false;
    }
    out.resize(static_cast<std::size_t>(length));
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), inLength, out.data(), length, nullptr,
                            nullptr) != length) {
        out.clear();
        return false;
    }
    return true;
}

std::wstring wideOrEmpty(std::string_view utf8) {
    std::wstring wide;
    // The result may be ignored because toWide leaves the string empty when it fails.
    static_cast<void>(toWide(utf8, wide));
    return wide;
}

std::string utf8OrEmpty(std::wstring_view wide) {
    std::string text;
    static_cast<void>(toUtf8(wide, text));
    return text;
}

}  // namespace orv::platform::windows
