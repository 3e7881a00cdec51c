#pragma once
// Text conversions between UTF-8, UTF-16 and the ANSI code page (taken as Windows-1252), through iconv.
// Invalid input is never repaired or replaced: it is reported as kErrorNoUnicodeTranslation (1113).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orv::platform {

// The outcome of one conversion pass: the number of output units, or 0 with a Windows error code.
struct ConversionCount {
    std::int32_t length = 0;
    std::int32_t error = 0;
};

// Strict UTF-8 <-> UTF-16 (native byte order), shaped like the Windows conversions: with an empty `out` the
// output units are only counted; otherwise they are written to `out`, and an `out` that is too small gives
// kErrorInsufficientBuffer. Surrogates encoded in UTF-8, overlong forms, lone surrogates in UTF-16 and a
// sequence cut off at the end are invalid. An empty input gives length 0 and no error.
ConversionCount utf8ToUtf16(std::string_view in, std::span<char16_t> out);
ConversionCount utf16ToUtf8(std::u16string_view in, std::span<char> out);

struct AnsiConversion {
    std::string text;
    std::int32_t error = 0;  // 0: `text` holds the whole result
};

// The ANSI code page is Windows-1252 here. Its five unassigned bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) and
// characters that it cannot represent are errors, not replaced by look-alikes or question marks.
AnsiConversion ansiToUtf8(std::string_view ansi);
AnsiConversion utf8ToAnsi(std::string_view utf8);

}  // namespace orv::platform
