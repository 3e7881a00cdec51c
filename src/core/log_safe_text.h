#pragma once
// Outside text (datagrams, fields) on its way into the log: bounded in length and free of control
// characters, so that one datagram cannot flood the log or break its lines.
#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

inline constexpr std::size_t kLogSafeTextMax = 200;

// The first `maxChars` bytes of the text (cut back to a whole UTF-8 character), with "..." appended when
// the text was longer. Control characters (below 0x20 and 0x7F) and every byte that is not part of a valid
// UTF-8 character become "\xNN" and a backslash becomes "\\", so the log line stays one line of valid
// UTF-8 and the escapes stay unambiguous.
std::string gf_logSafeText(std::string_view text, std::size_t maxChars = kLogSafeTextMax);

// A text read from a file (a line, a value, a title) on its way into a log line: its first 1,000 bytes, cut
// back to a whole UTF-8 character, with "..." appended when it was longer. Its bytes stay as they are.
inline constexpr std::size_t kLogFileTextMax = 1000;
std::string gf_logFileText(std::string_view text);

}  // namespace orv
