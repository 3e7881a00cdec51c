#pragma once
// Airport codes, publisher names and paths that come from files and the network become file names and
// download addresses only when they cannot reach outside the folders meant for them. Anything else counts as
// "no file"; each refused text is logged once.
#include <cstddef>
#include <string_view>

namespace orv {

inline constexpr std::size_t kMaxIcaoLength = 8;
inline constexpr std::size_t kMaxPublisherLength = 100;
inline constexpr std::size_t kMaxAirportPathLength = 1024;

// 1 to 8 ASCII letters and digits.
bool gf_isSafeIcao(std::string_view code);
// A name that can be one folder: not empty, at most 100 bytes, no "/" or "\", no "..", not ".", no control
// character and none of : * ? " < > |.
bool lf_isSafePublisher(std::string_view name);
// A path below the download site's folder for this simulator: relative, beginning with "archive/", made of
// non-empty segments other than "." and "..", without blanks, control characters, "\" or any of
// : * ? " < > | #; a "%" escape must be two hex digits that do not stand for ".", "/", "\" or a control
// character.
bool lf_isSafeArchivePath(std::string_view path);
// A relative path beginning with `folder` + "/", made of non-empty segments other than "." and "..", without
// control characters, "\" or any of : * ? " < > |.
bool lf_isSafePathBelow(std::string_view path, std::string_view folder);

// Logs "unsafe <what> \"<text>\" refused, taken as no file" as a warning, once for each what and text (the
// first 256 of them; then one line says that further ones are not logged).
void lf_logUnsafe(std::string_view what, std::string_view text);
// The texts already logged are forgotten (the airports' reset).
void lf_resetUnsafeLog();

}  // namespace orv
