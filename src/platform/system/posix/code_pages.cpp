#include "platform/system/code_pages.h"

#include <iconv.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <limits>

#include "platform/system/win_error.h"

namespace orv::platform {

namespace {

constexpr const char* kUtf16Native = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
constexpr const char* kUtf8 = "UTF-8";
constexpr const char* kAnsi = "WINDOWS-1252";

// An iconv descriptor for one direction. Descriptors carry conversion state and must not be shared between
// threads; each thread keeps its own, since opening one costs more than converting a short line.
class Converter {
  public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter() {
        if (isOpen()) {
            iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    [[nodiscard]] bool isOpen() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    [[nodiscard]] iconv_t get() const { return m_cd; }

  private:
    iconv_t m_cd;
};

// Feeds the whole input through the converter; every piece of output goes to `sink` (bytes, count), which
// answers false when it has no room left. Returns a Windows error code (0 on success).
template <class Sink>
std::int32_t convert(const Converter& converter, std::span<const std::byte> in, Sink&& sink) {
    if (!converter.isOpen()) {
        return kErrorInvalidParameter;  // the code page is not available
    }
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);  // a fresh start after an earlier failure
    // iconv's interface is not const-correct; it never writes through the input pointer.
    char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
    std::size_t inLeft = in.size();
    std::array<char, 4096> chunk{};
    while (true) {
        char* outPtr = chunk.data();
        std::size_t outLeft = chunk.size();
        const std::size_t result = iconv(converter.get(), &inPtr, &inLeft, &outPtr, &outLeft);
        const int err = errno;
        if (!sink(chunk.data(), chunk.size() - outLeft)) {
            return kErrorInsufficientBuffer;
        }
        if (result == static_cast<std::size_t>(-1)) {
            if (err == E2BIG) {
                continue;  // the chunk was full: go on with the rest of the input
            }
            // EILSEQ: an invalid sequence; EINVAL: a sequence cut off at the end of the input.
            return err == EILSEQ || err == EINVAL ? kErrorNoUnicodeTranslation : kErrorInvalidParameter;
        }
        // A positive count means characters were replaced by an approximation: not a faithful result.
        // The encodings used here are stateless, so there is no shift sequence left to flush.
        return result == 0 ? kErrorSuccess : kErrorNoUnicodeTranslation;
    }
}

// One pass in the shape of the Windows conversions: count the output when `out` is empty, else fill it.
template <class Out>
ConversionCount convertPass(const Converter& converter, std::span<const std::byte> in, std::span<Out> out) {
    if (in.empty()) {
        return {};
    }
    const std::span<std::byte> outBytes = std::as_writable_bytes(out);
    std::size_t produced = 0;
    const bool counting = out.empty();
    const std::int32_t error = convert(converter, in, [&](const char* bytes, std::size_t count) {
        if (!counting) {
            if (count > outBytes.size() - produced) {
                return false;
            }
            std::memcpy(outBytes.data() + produced, bytes, count);
        }
        produced += count;
        return true;
    });
    if (error != kErrorSuccess) {
        return {0, error};
    }
    const std::size_t units = produced / sizeof(Out);
    if (units > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        return {0, kErrorInvalidParameter};
    }
    return {static_cast<std::int32_t>(units), kErrorSuccess};
}

AnsiConversion convertToString(const Converter& converter, std::string_view in) {
    AnsiConversion result;
    result.error =
        convert(converter, std::as_bytes(std::span(in)), [&](const char* bytes, std::size_t count) {
            result.text.append(bytes, count);
            return true;
        });
    if (result.error != kErrorSuccess) {
        result.text.clear();
    }
    return result;
}

}  // namespace

ConversionCount utf8ToUtf16(std::string_view in, std::span<char16_t> out) {
    thread_local const Converter converter(kUtf16Native, kUtf8);
    return convertPass(converter, std::as_bytes(std::span(in)), out);
}

ConversionCount utf16ToUtf8(std::u16string_view in, std::span<char> out) {
    thread_local const Converter converter(kUtf8, kUtf16Native);
    return convertPass(converter, std::as_bytes(std::span(in)), out);
}

AnsiConversion ansiToUtf8(std::string_view ansi) {
    thread_local const Converter converter(kUtf8, kAnsi);
    return convertToString(converter, ansi);
}

AnsiConversion utf8ToAnsi(std::string_view utf8) {
    thread_local const Converter converter(kAnsi, kUtf8);
    return convertToString(converter, utf8);
}

}  // namespace orv::platform
