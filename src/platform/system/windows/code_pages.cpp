/*
 * Converts text between UTF-8, UTF-16 and the system's ANSI code page through the Win32 conversion
 * calls. UTF-8 and UTF-16 convert directly into the caller's buffer, while ANSI and UTF-8 meet in
 * a temporary UTF-16 string, since Windows converts only to or from UTF-16. Input that cannot be
 * converted exactly is reported as a Windows error code beside a zero length or an empty text.
 */
#include "platform/system/code_pages.h"

#include <windows.h>

#include <limits>

#include "platform/system/win_error.h"

namespace orv::platform {

namespace {

// The Win32 calls take lengths as int. A larger size would change in the cast, and a result of -1
// would mean "read up to the terminator".
bool tooLong(std::size_t size) {
    return size > static_cast<std::size_t>(std::numeric_limits<int>::max());
}

// Must follow the failed call directly, as another system call may overwrite the thread's error
// code.
std::int32_t lastError() {
    return static_cast<std::int32_t>(GetLastError());
}

// text in `codePage` to UTF-16; empty `out`: only counted.
ConversionCount toWide(UINT codePage, std::string_view in, wchar_t* out, std::size_t outSize) {
    // Windows rejects a zero input length as an invalid parameter, so empty text is answered here.
    if (in.empty()) {
        return {};
    }
    if (tooLong(in.size()) || tooLong(outSize)) {
        return {0, kErrorInvalidParameter};
    }
    // With outSize 0 the call writes nothing and returns the number of UTF-16 units needed.
    // MB_ERR_INVALID_CHARS makes a malformed sequence fail.
    const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, in.data(),
                                           static_cast<int>(in.size()), out, static_cast<int>(outSize));
    if (length <= 0) {
        return {0, lastError()};
    }
    return {length, kErrorSuccess};
}

// UTF-16 to text in `codePage`; a character that the code page cannot hold is an error, never replaced.
ConversionCount fromWide(UINT codePage, std::wstring_view in, char* out, std::size_t outSize) {
    if (in.empty()) {
        return {};
    }
    if (tooLong(in.size()) || tooLong(outSize)) {
        return {0, kErrorInvalidParameter};
    }
    // The two kinds of code page report a loss differently. For UTF-8, WC_ERR_INVALID_CHARS makes
    // a lone surrogate fail, and Windows demands a null usedDefault pointer. Other pages set
    // usedDefault instead, and WC_NO_BEST_FIT_CHARS stops a lookalike from being taken silently.
    BOOL usedDefault = FALSE;
    const bool utf8 = codePage == CP_UTF8;
    const int length = WideCharToMultiByte(codePage, utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS,
                                           in.data(), static_cast<int>(in.size()), out,
                                           static_cast<int>(outSize), nullptr, utf8 ? nullptr : &usedDefault);
    if (length <= 0) {
        return {0, lastError()};
    }
    // The call itself succeeded here, but at least one character became the default character.
    if (usedDefault != FALSE) {
        return {0, kErrorNoUnicodeTranslation};
    }
    return {length, kErrorSuccess};
}

std::wstring_view asWide(std::u16string_view text) {
    // wchar_t is UTF-16 on Windows, of the same size and representation as char16_t.
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

// Each half is counted, sized and then converted. With code page 1252, an "é" of two UTF-8 bytes
// becomes one UTF-16 unit and then one ANSI byte.
AnsiConversion throughWide(UINT from, UINT to, std::string_view in) {
    AnsiConversion result;
    const ConversionCount counted = toWide(from, in, nullptr, 0);
    if (counted.error != kErrorSuccess) {
        result.error = counted.error;
        return result;
    }
    std::wstring wide(static_cast<std::size_t>(counted.length), L'\0');
    if (const ConversionCount done = toWide(from, in, wide.data(), wide.size());
        done.error != kErrorSuccess) {
        result.error = done.error;
        return result;
    }
    const ConversionCount size = fromWide(to, wide, nullptr, 0);
    if (size.error != kErrorSuccess) {
        result.error = size.error;
        return result;
    }
    result.text.resize(static_cast<std::size_t>(size.length));
    if (const ConversionCount done = fromWide(to, wide, result.text.data(), result.text.size());
        done.error != kErrorSuccess) {
        // The text was already sized for the result, so it is emptied to keep a failure from
        // carrying partial output.
        result.text.clear();
        result.error = done.error;
    }
    return result;
}

}  // namespace

ConversionCount utf8ToUtf16(std::string_view in, std::span<char16_t> out) {
    return toWide(CP_UTF8, in, reinterpret_cast<wchar_t*>(out.data()), out.size());
}

ConversionCount utf16ToUtf8(std::u16string_view in, std::span<char> out) {
    return fromWide(CP_UTF8, asWide(in), out.data(), out.size());
}

AnsiConversion ansiToUtf8(std::string_view ansi) {
    return throughWide(CP_ACP, CP_UTF8, ansi);
}

AnsiConversion utf8ToAnsi(std::string_view utf8) {
    return throughWide(CP_UTF8, CP_ACP, utf8);
}

}  // namespace orv::platform
