/*
 * Makes text fit for one log line: it is first cut to the limit, then control characters and
 * backslashes are escaped.
 */
#include "traffic/log_safe_text.h"

namespace orv {

namespace {
bool lf_isContinuationByte(unsigned char c) {
    return (c & 0xC0U) == 0x80U;
}
}  // namespace

std::string gf_logSafeText(std::string_view text, std::size_t maxChars) {
    bool cut = false;
    // The limit counts input bytes, so escapes and the closing dots can make the result longer.
    if (text.size() > maxChars) {
        std::size_t end = maxChars;
        // Back to the start of the character that the cut would split.
        while (end > 0 && lf_isContinuationByte(static_cast<unsigned char>(text[end]))) {
            --end;
        }
        text = text.substr(0, end);
        cut = true;
    }
    std::string out;
    out.reserve(text.size() + (cut ? 3 : 0));
    constexpr char kHex[] = "0123456789ABCDEF";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // A line feed becomes \x0A; bytes from 0x80 up pass unchanged, which keeps UTF-8
        // characters whole.
        if (c < 0x20U || c == 0x7FU) {
            out += "\\x";
            out += kHex[c >> 4U];
            out += kHex[c & 0x0FU];
        } else if (ch == '\\') {
            // Doubled, so a literal \x0A in the input stays distinct from an escaped line feed.
            out += "\\\\";
        } else {
            out += ch;
        }
    }
    if (cut) {
        out += "...";
    }
    return out;
}

}  // namespace orv
