#pragma once
// The stored form of registration, airline and type codes in the downloaded aircraft data base and
// registration-code file, and the way back to clear codes. Pure functions over ASCII text, safe on any
// thread; everything in memory holds clear codes.
//
// Registrations: "+" stays as it is; every other character is shifted within '-'..'~' by a table entry of its
// position (24 entries, so at most 24 such characters). Airline codes (3 clear, 6 stored characters) and type
// codes (2 to 4 characters, the same length stored) take each clear character from one stored position
// through a piecewise shift of its own, from letters to letters and digits.
#include <cstddef>
#include <string>
#include <string_view>

namespace orv {

// Characters of a registration that a table entry can shift; no stored character is ever "+".
inline constexpr char kRegcodeFirst = '-';
inline constexpr char kRegcodeLast = '~';
inline constexpr std::size_t kRegcodeTableSize = 24;

// The stored form, same length. Logs the code as a warning when it has 1 or more than 24 characters.
// A lower-case letter logs "lower case in regcode encryp <code>" and throws std::runtime_error
// "regcode encrypt error"; a character outside '-'..'~' (other than "+") throws std::invalid_argument
// "regcode encrypt error" after its own log line; a 25th character other than "+" throws std::out_of_range.
std::string gf_encryptRegcode(std::string_view code);
// The clear code, same length. A stored character outside '-'..'~' (other than "+") throws
// std::invalid_argument; a 25th character other than "+" throws std::out_of_range. Logs nothing.
std::string gf_decryptRegcode(std::string_view stored);

// The clear three-letter code of 6 stored characters. 3 characters are taken as never scrambled: returned
// as they are with the warning "Unencrypted airline <code> in decrypt airl?". Any other length, and a stored
// character the scheme has no place for, throws std::runtime_error "decrypt airl \"<text>\" error".
std::string gf_decryptAirline(std::string_view stored);
// The clear type code: 3 or 4 stored characters give as many clear ones, a single one gives one, any other
// length the two of its first two characters. A stored character the scheme has no place for throws
// std::invalid_argument "decrypt type \"<text>\" error". Logs nothing.
std::string gf_decryptTypeCode(std::string_view stored);

// The way in for airline and type codes, for the tools that write data bases: clear codes of upper-case
// letters and digits only, 3 characters for an airline, 2 to 4 for a type; anything else throws
// std::invalid_argument.
std::string gf_encryptAirline(std::string_view code);
std::string gf_encryptTypeCode(std::string_view code);

}  // namespace orv
