#include "liveries/scrambled_codes.h"

#include <array>
#include <cstddef>
#include <stdexcept>

#include <fmt/format.h>

#include "core/log.h"

namespace orv {

namespace {

// ---- registrations

constexpr int kRegcodeSpan = kRegcodeLast - kRegcodeFirst + 1;

constexpr std::array<int, kRegcodeTableSize> kRegcodeShifts = {
    17, 5, 42, 29, 63, 11, 58, 36, 3, 71, 24, 50, 8, 66, 33, 19, 45, 77, 14, 55, 27, 39, 61, 6,
};

bool lf_inRegcodeRange(char c) {
    return c >= kRegcodeFirst && c <= kRegcodeLast;
}

// Shifts every character but "+" by its position's entry (forwards for +1, backwards for -1), wrapping
// within the range. `onBadCharacter` throws for a character outside the range.
template <class OnBad>
std::string lf_shiftRegcode(std::string_view text, int direction, OnBad onBadCharacter) {
    std::string result(text);
    for (std::size_t i = 0; i < result.size(); ++i) {
        const char c = result[i];
        if (c == '+') {
            continue;
        }
        if (i >= kRegcodeTableSize) {
            throw std::out_of_range(fmt::format("regcode position {} has no shift", i + 1));
        }
        if (!lf_inRegcodeRange(c)) {
            onBadCharacter();
        }
        const int offset = c - kRegcodeFirst + direction * kRegcodeShifts[i];
        result[i] = static_cast<char>(kRegcodeFirst + (offset % kRegcodeSpan + kRegcodeSpan) % kRegcodeSpan);
    }
    return result;
}

// ---- airline and type codes

// One piece of a piecewise shift: the stored characters first..last stand for the clear characters from
// `clearFirst` on.
struct Piece {
    char storedFirst;
    char storedLast;
    char clearFirst;
};
// Each map takes its stored letters onto A..Z and 0..9, one to one.
using PieceMap = std::array<Piece, 3>;

constexpr PieceMap kMapA = {{{'k', 'z', 'A'}, {'a', 'j', 'Q'}, {'Q', 'Z', '0'}}};
constexpr PieceMap kMapB = {{{'N', 'Z', 'A'}, {'a', 'm', 'N'}, {'p', 'y', '0'}}};
constexpr PieceMap kMapC = {{{'A', 'M', 'N'}, {'N', 'Z', 'A'}, {'q', 'z', '0'}}};
constexpr PieceMap kMapD = {{{'j', 'z', 'A'}, {'A', 'I', 'R'}, {'J', 'S', '0'}}};

// The clear character, or 0 when the map has no piece for the stored one.
char lf_toClear(const PieceMap& map, char stored) {
    for (const Piece& p : map) {
        if (stored >= p.storedFirst && stored <= p.storedLast) {
            return static_cast<char>(p.clearFirst + (stored - p.storedFirst));
        }
    }
    return 0;
}

char lf_toStored(const PieceMap& map, char clear) {
    for (const Piece& p : map) {
        const int last = p.clearFirst + (p.storedLast - p.storedFirst);
        if (clear >= p.clearFirst && clear <= last) {
            return static_cast<char>(p.storedFirst + (clear - p.clearFirst));
        }
    }
    return 0;
}

// Airline: clear character k comes from stored position kAirlineFrom[k] through kAirlineMaps[k]; the other
// three stored characters only hide the code.
constexpr std::array<std::size_t, 3> kAirlineFrom = {3, 0, 5};
constexpr std::array<const PieceMap*, 3> kAirlineMaps = {&kMapB, &kMapD, &kMapA};

// Type codes: the map of clear position k, and the stored position it comes from for each length.
constexpr std::array<const PieceMap*, 4> kTypeMaps = {&kMapC, &kMapA, &kMapD, &kMapB};
constexpr std::array<std::size_t, 1> kTypeFrom1 = {0};
constexpr std::array<std::size_t, 2> kTypeFrom2 = {1, 0};
constexpr std::array<std::size_t, 3> kTypeFrom3 = {1, 2, 0};
constexpr std::array<std::size_t, 4> kTypeFrom4 = {2, 0, 3, 1};

template <std::size_t N>
std::string lf_decryptType(std::string_view stored, const std::array<std::size_t, N>& from) {
    std::string clear(N, ' ');
    for (std::size_t k = 0; k < N; ++k) {
        clear[k] = lf_toClear(*kTypeMaps[k], stored[from[k]]);
        if (clear[k] == 0) {
            throw std::invalid_argument(fmt::format("decrypt type \"{}\" error", stored));
        }
    }
    return clear;
}

template <std::size_t N>
std::string lf_encryptType(std::string_view clear, const std::array<std::size_t, N>& from) {
    std::string stored(N, ' ');
    for (std::size_t k = 0; k < N; ++k) {
        stored[from[k]] = lf_toStored(*kTypeMaps[k], clear[k]);
        if (stored[from[k]] == 0) {
            throw std::invalid_argument(fmt::format("type code \"{}\" cannot be stored", clear));
        }
    }
    return stored;
}

}  // namespace

std::string gf_encryptRegcode(std::string_view code) {
    if (code.empty()) {
        return {};
    }
    if (code.size() == 1 || code.size() > kRegcodeTableSize) {
        gf_writeLogWarning(code);
    }
    for (const char c : code) {
        if (c >= 'a' && c <= 'z') {
            gf_writeLogString(fmt::format("lower case in regcode encryp {}", code));
            throw std::runtime_error("regcode encrypt error");
        }
    }
    return lf_shiftRegcode(code, 1, [&] {
        gf_writeLogString(fmt::format("character outside the code range in regcode encryp {}", code));
        throw std::invalid_argument("regcode encrypt error");
    });
}

std::string gf_decryptRegcode(std::string_view stored) {
    return lf_shiftRegcode(stored, -1, [&] {
        throw std::invalid_argument(fmt::format("decrypt regcode \"{}\" error", stored));
    });
}

std::string gf_decryptAirline(std::string_view stored) {
    if (stored.empty()) {
        return {};
    }
    if (stored.size() == 3) {
        gf_writeLogWarning(fmt::format("Unencrypted airline {} in decrypt airl?", stored));
        return std::string(stored);
    }
    const auto refuse = [&] { return std::runtime_error(fmt::format("decrypt airl \"{}\" error", stored)); };
    if (stored.size() != 6) {
        throw refuse();
    }
    std::string clear(3, ' ');
    for (std::size_t k = 0; k < clear.size(); ++k) {
        clear[k] = lf_toClear(*kAirlineMaps[k], stored[kAirlineFrom[k]]);
        if (clear[k] == 0) {
            throw refuse();
        }
    }
    return clear;
}

std::string gf_decryptTypeCode(std::string_view stored) {
    switch (stored.size()) {
        case 0:
            return {};
        case 1:
            return lf_decryptType(stored, kTypeFrom1);
        case 3:
            return lf_decryptType(stored, kTypeFrom3);
        case 4:
            return lf_decryptType(stored, kTypeFrom4);
        default:
            return lf_decryptType(stored, kTypeFrom2);
    }
}

std::string gf_encryptAirline(std::string_view code) {
    if (code.size() != 3) {
        throw std::invalid_argument(fmt::format("airline code \"{}\" cannot be stored", code));
    }
    std::string stored(6, ' ');
    for (std::size_t k = 0; k < code.size(); ++k) {
        stored[kAirlineFrom[k]] = lf_toStored(*kAirlineMaps[k], code[k]);
        if (stored[kAirlineFrom[k]] == 0) {
            throw std::invalid_argument(fmt::format("airline code \"{}\" cannot be stored", code));
        }
    }
    // The three hiding places take characters of the code through other maps, so that one airline's stored
    // form does not show which places count.
    stored[1] = lf_toStored(kMapC, code[2]);
    stored[2] = lf_toStored(kMapA, code[1]);
    stored[4] = lf_toStored(kMapD, code[0]);
    return stored;
}

std::string gf_encryptTypeCode(std::string_view code) {
    switch (code.size()) {
        case 2:
            return lf_encryptType(code, kTypeFrom2);
        case 3:
            return lf_encryptType(code, kTypeFrom3);
        case 4:
            return lf_encryptType(code, kTypeFrom4);
        default:
            throw std::invalid_argument(fmt::format("type code \"{}\" cannot be stored", code));
    }
}

}  // namespace orv
