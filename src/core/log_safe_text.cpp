#include "core/log_safe_text.h"

#include "core/text.h"

namespace orv {

namespace {

bool lf_isContinuationByte(unsigned char c) {
    return (c & 0xC0U) == 0x80U;
}

// The length of the valid UTF-8 character at the start of `text`; 0 when none starts there (a stray
// continuation byte, an overlong form, a surrogate, a value above U+10FFFF or a cut sequence).
std::size_t lf_utf8CharLength(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80U) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char min2 = 0x80U;  // the range of the second byte that keeps the form shortest and in range
    unsigned char max2 = 0xBFU;
    if (lead >= 0xC2U && lead <= 0xDFU) {
        length = 2;
    } else if (lead >= 0xE0U && lead <= 0xEFU) {
        length = 3;
        if (lead == 0xE0U) {
            min2 = 0xA0U;
        } else if (lead == 0xEDU) {
            max2 = 0x9FU;  // no surrogates
        }
    } else if (lead >= 0xF0U && lead <= 0xF4U) {
        length = 4;
        if (lead == 0xF0U) {
            min2 = 0x90U;
        } else if (lead == 0xF4U) {
            max2 = 0x8FU;
        }
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    const auto second = static_cast<unsigned char>(text[1]);
    if (second < min2 || second > max2) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (!lf_isContinuationByte(static_cast<unsigned char>(text[i]))) {
            return 0;
        }
    }
    return length;
}

void lf_appendEscape(std::string& out, unsigned char c) {
    constexpr char kHex[] = "0123456789ABCDEF";
    out += "\\x";
    out += kHex[c >> 4U];
    out += kHex[c & 0x0FU];
}

}  // namespace

std::string gf_logSafeText(std::string_view text, std::size_t maxChars) {
    bool cut = false;
    if (text.size() > maxChars) {
        text = gf_utf8Prefix(text, maxChars);
        cut = true;
    }
    std::string out;
    out.reserve(text.size() + (cut ? 3 : 0));
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20U || c == 0x7FU) {
            lf_appendEscape(out, c);
            ++i;
        } else if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (const std::size_t length = lf_utf8CharLength(text.substr(i)); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            lf_appendEscape(out, c);
            ++i;
        }
    }
    if (cut) {
        out += "...";
    }
    return out;
}

std::string gf_logFileText(std::string_view text) {
    if (text.size() <= kLogFileTextMax) {
        return std::string(text);
    }
    return std::string(gf_utf8Prefix(text, kLogFileTextMax)) + "...";
}

}  // namespace orv
