/*
 * Converts between UTF-8 texts and Windows paths, whose native form is UTF-16. Each direction asks
 * Windows for the length, sizes a string and converts into it. Unlike a strict conversion,
 * malformed input is replaced and not refused; an empty result comes from empty input, input too
 * long for an int, or a failed count.
 */
#include "platform/system/utf8_path.h"

#include <windows.h>

#include <limits>

namespace orv::platform {

std::filesystem::path pathFromUtf8(std::string_view utf8) {
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return {};
    }
    const int inLength = static_cast<int>(utf8.size());
    // Flag 0 selects replacement of bad bytes. The explicit input length means no terminator is
    // counted or written.
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLength, nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), inLength, wide.data(), length);
    return std::filesystem::path(std::move(wide));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty() || wide.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
        return {};
    }
    const int inLength = static_cast<int>(wide.size());
    // For CP_UTF8 the last two arguments must be null, or the call fails.
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return {};
    }
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), inLength, text.data(), length, nullptr, nullptr);
    return text;
}

std::string utf8FileName(const std::filesystem::path& path) {
    // A path that ends in a separator has an empty last name and gives an empty text.
    return utf8FromPath(path.filename());
}

bool windowsFileSystem() {
    return true;
}

}  // namespace orv::platform
