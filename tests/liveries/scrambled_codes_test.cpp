/*
 * Checks that the encrypt and decrypt functions for registrations, airlines and type codes undo
 * each other, and pins what they do with input they cannot store or read. The first half works by
 * round trips: fixed pairs, the codes of the sample data base, nearly exhaustive loops and seeded
 * random registrations. The second half is a table of calls run through one parameterized test,
 * which turns the outcome of a call into an error kind, a message and a result, then compares
 * these and the log with the row.
 */
#include "liveries/scrambled_codes.h"

#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "dbase/generator.h"
#include "support/case_name.h"
#include "support/program_fixture.h"
#include "support/sample_dbase.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using ::testing::Contains;

// Airline and type round trips draw on these 36 characters; registrations use the wider range from
// kRegcodeFirst to kRegcodeLast.
constexpr std::string_view kClearCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Parse errors are recorded without stopping the test, so the caller still gets whatever was
// parsed and has to check that it is enough.
dbase::Description sampleDescription() {
    const dbase::ParsedDescription parsed =
        dbase::parseDescription(test::readFile(test::sampleDbaseDescription()));
    EXPECT_TRUE(parsed.errors.empty());
    return parsed.description;
}

// ---- round trips

TEST(ScrambledCodes, DataBasesWrittenBeforeStillRead) {
    // Data bases already delivered hold these forms.
    EXPECT_EQ(gf_encryptRegcode("D-AIPX"), "U2kf=c");
    // Both directions are compared with literals, because a change made alike to encryption and
    // decryption would still pass every round trip below while stored data became unreadable.
    EXPECT_EQ(gf_decryptRegcode("U2kf=c"), "D-AIPX");
    EXPECT_EQ(gf_encryptAirline("DLH"), "uUvQmr");
    EXPECT_EQ(gf_decryptAirline("uUvQmr"), "DLH");
    EXPECT_EQ(gf_encryptTypeCode("A320"), "TpNL");
    EXPECT_EQ(gf_decryptTypeCode("TpNL"), "A320");
}

TEST(ScrambledCodes, EveryTypeAndAirlineOfTheSampleComesBack) {
    const dbase::Description d = sampleDescription();
    // Without a minimum size, an empty list would let the loop pass having checked nothing.
    ASSERT_GT(d.types.size(), 80U);
    for (const dbase::TypeEntry& type : d.types) {
        const std::string stored = gf_encryptTypeCode(type.code);
        EXPECT_NE(stored, type.code);
        EXPECT_EQ(stored.size(), type.code.size());
        EXPECT_EQ(gf_decryptTypeCode(stored), type.code);
    }
    ASSERT_GT(d.airlines.size(), 30U);
    for (const std::string& airline : d.airlines) {
        const std::string stored = gf_encryptAirline(airline);
        // The length tells a stored airline from a clear one: decryption hands three characters
        // back as they are and refuses four or five, as the cases further down show.
        EXPECT_EQ(stored.size(), 6U);
        EXPECT_EQ(gf_decryptAirline(stored), airline);
    }
}

// Every clear character at every place of every length: the pieces of each map are one to one.
TEST(ScrambledCodes, EveryClearCharacterAtEveryPlaceComesBack) {
    // One place varies while the others hold K, so length 3, place 1 and '7' give "K7K". Five
    // characters are left out because encryption refuses them.
    for (const std::size_t length : {2U, 3U, 4U}) {
        for (std::size_t place = 0; place < length; ++place) {
            for (const char c : kClearCharacters) {
                std::string code(length, 'K');
                code[place] = c;
                EXPECT_EQ(gf_decryptTypeCode(gf_encryptTypeCode(code)), code);
            }
        }
    }
    // The three arrangements put every pair of characters into each two of the three places, with
    // only 0, M and Z in the remaining one. That makes 36 * 36 * 3 * 3 = 11664 codes instead of
    // all 46656.
    for (const char a : kClearCharacters) {
        for (const char b : kClearCharacters) {
            for (const char c : {'0', 'M', 'Z'}) {
                for (const std::string& code :
                     {std::string{a, b, c}, std::string{c, a, b}, std::string{b, c, a}}) {
                    ASSERT_EQ(gf_decryptAirline(gf_encryptAirline(code)), code);
                }
            }
        }
    }
}

TEST(ScrambledCodes, RandomRegistrationsComeBackWithTheirPlusSigns) {
    std::string characters;
    // Lower case is left out since encryption throws on it. The loop ends only while kRegcodeLast
    // is below the largest value of char.
    for (char c = kRegcodeFirst; c <= kRegcodeLast; ++c) {
        if (c < 'a' || c > 'z') {
            characters += c;
        }
    }
    characters += '+';
    // The fixed seed gives the same codes on every run, so a failure can be repeated.
    std::mt19937 rng(11);
    for (int n = 0; n < 20000; ++n) {
        // Lengths run from 2 to 24, as rng() % 23 is at most 22. A single character takes the
        // logged path, and a 25th other than "+" throws.
        std::string code(2 + rng() % 23, ' ');
        for (char& c : code) {
            c = characters[rng() % characters.size()];
        }
        const std::string stored = gf_encryptRegcode(code);
        // Equal lengths must hold before the loop uses one index for both strings.
        ASSERT_EQ(stored.size(), code.size()) << code;
        for (std::size_t i = 0; i < code.size(); ++i) {
            // "+" in, "+" out, and never "+" for anything else.
            ASSERT_EQ(stored[i] == '+', code[i] == '+') << code;
            // Stored characters may be lower case, unlike clear ones, so the whole range is
            // accepted here.
            ASSERT_TRUE(stored[i] == '+' || (stored[i] >= kRegcodeFirst && stored[i] <= kRegcodeLast))
                << code;
        }
        ASSERT_EQ(gf_decryptRegcode(stored), code);
    }
}

TEST(ScrambledCodes, PlusKeepsItsPlaceAndTheOthersTheirOwnShifts) {
    const std::string withPlus = gf_encryptRegcode("AB+CD");
    const std::string withLetter = gf_encryptRegcode("ABXCD");
    EXPECT_EQ(withPlus[2], '+');
    // A shift belongs to the place, not to the number of letters before it. If "+" were skipped in
    // the count, C and D would take the shifts of places 2 and 3 instead of 3 and 4, and the tails
    // would differ.
    EXPECT_EQ(withPlus.substr(0, 2), withLetter.substr(0, 2));
    EXPECT_EQ(withPlus.substr(3), withLetter.substr(3));
    // The same letter is stored differently at another place.
    EXPECT_NE(gf_encryptRegcode("AA")[0], gf_encryptRegcode("AA")[1]);
    // "+" beyond the 24th place still passes.
    const std::string longPlus = std::string(24, 'A') + "++";
    // This has 26 characters; a letter in the 25th place would throw out_of_range instead.
    EXPECT_EQ(gf_decryptRegcode(gf_encryptRegcode(longPlus)), longPlus);
}

// ---- refusals

struct RefusalCase {
    std::string name;
    // Deferred so that the call runs inside the test's try block, with the fixture set up, and not
    // while the table is built.
    std::function<std::string()> call;
    std::string result;            // when nothing is thrown
    std::string errorType;         // "runtime", "invalid", "range" or "" for none
    std::string message;           // the exception's text, when checked
    std::vector<std::string> log;  // lines the call must have logged
};
// GoogleTest finds this by argument-dependent look-up, so it must stay in the namespace of
// RefusalCase; otherwise failures show the parameter as raw bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class ScrambleRefusals : public test::ProgramTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(ScrambleRefusals, RefuseOrPassAsTheSchemeSays) {
    const RefusalCase& c = GetParam();
    std::string error;
    std::string message;
    std::string result;
    // The three caught types do not derive from one another, so the order of the handlers does not
    // matter. Any other exception leaves the body and fails the test.
    try {
        result = c.call();
    } catch (const std::out_of_range& e) {
        error = "range";
        message = e.what();
    } catch (const std::invalid_argument& e) {
        error = "invalid";
        message = e.what();
    } catch (const std::runtime_error& e) {
        error = "runtime";
        message = e.what();
    }
    EXPECT_EQ(error, c.errorType);
    // The result counts only where no exception is expected, and an empty message in a throwing
    // row leaves the text unchecked.
    if (c.errorType.empty()) {
        EXPECT_EQ(result, c.result);
    } else if (!c.message.empty()) {
        EXPECT_EQ(message, c.message);
    }
    const std::vector<std::string> log = logLines();
    // Further log lines are tolerated, so a row with an empty list does not claim that the call
    // logs nothing.
    for (const std::string& line : c.log) {
        EXPECT_THAT(log, Contains(line));
    }
}

// The longest registration that passes with letters alone. It has static storage, so the lambdas
// below use it without a capture.
const std::string k24 = "ABCDEFGHIJKLMNOPQRSTUVWX";

// Some rows pin tolerated input rather than a refusal. A stored type of five characters is read as
// two: "B7" encrypted plus "xyz" gives "B7" again. Lower case and a blank in a registration carry
// the same message, so only the exception type and the log line tell them apart.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScrambleRefusals,
    ::testing::Values(
        RefusalCase{"EmptyRegcodeEncrypt", [] { return gf_encryptRegcode(""); }, "", "", "", {}},
        RefusalCase{"EmptyRegcodeDecrypt", [] { return gf_decryptRegcode(""); }, "", "", "", {}},
        RefusalCase{"EmptyAirline", [] { return gf_decryptAirline(""); }, "", "", "", {}},
        RefusalCase{"EmptyType", [] { return gf_decryptTypeCode(""); }, "", "", "", {}},
        RefusalCase{"LowerCase",
                    [] { return gf_encryptRegcode("D-aIPX"); },
                    "",
                    "runtime",
                    "regcode encrypt error",
                    {"lower case in regcode encryp D-aIPX"}},
        RefusalCase{"UpperCaseOfTheSameIsTaken",
                    [] { return gf_decryptRegcode(gf_encryptRegcode("D-AIPX")); },
                    "D-AIPX",
                    "",
                    "",
                    {}},
        RefusalCase{"OneCharacterIsLoggedAndStored",
                    [] { return std::to_string(gf_encryptRegcode("D").size()); },
                    "1",
                    "",
                    "",
                    {"===> D"}},
        RefusalCase{"TwentyFourCharactersPass",
                    [] { return gf_decryptRegcode(gf_encryptRegcode(k24)); },
                    k24,
                    "",
                    "",
                    {}},
        RefusalCase{"TwentyFifthCharacterEncrypt",
                    [] { return gf_encryptRegcode(k24 + "Y"); },
                    "",
                    "range",
                    "",
                    {"===> " + k24 + "Y"}},
        RefusalCase{
            "TwentyFifthCharacterDecrypt", [] { return gf_decryptRegcode(k24 + "Y"); }, "", "range", "", {}},
        RefusalCase{"BlankCannotBeStored",
                    [] { return gf_encryptRegcode("D AIPX"); },
                    "",
                    "invalid",
                    "regcode encrypt error",
                    {"character outside the code range in regcode encryp D AIPX"}},
        RefusalCase{"StoredCharacterOutsideTheRange",
                    [] { return gf_decryptRegcode("U2k\xc3\xa9"); },
                    "",
                    "invalid",
                    "decrypt regcode \"U2k\xc3\xa9\" error",
                    {}},
        RefusalCase{"UnscrambledAirline",
                    [] { return gf_decryptAirline("DLH"); },
                    "DLH",
                    "",
                    "",
                    {"===> Unencrypted airline DLH in decrypt airl?"}},
        RefusalCase{"FourCharacterAirline",
                    [] { return gf_decryptAirline("ABCD"); },
                    "",
                    "runtime",
                    "decrypt airl \"ABCD\" error",
                    {}},
        RefusalCase{"FiveCharacterAirline",
                    [] { return gf_decryptAirline("uUvQm"); },
                    "",
                    "runtime",
                    "decrypt airl \"uUvQm\" error",
                    {}},
        RefusalCase{"AirlineWithADigitWhereALetterIsStored",
                    [] { return gf_decryptAirline("uUv5mr"); },
                    "",
                    "runtime",
                    "decrypt airl \"uUv5mr\" error",
                    {}},
        RefusalCase{"FiveCharacterTypeIsTwo",
                    [] { return gf_decryptTypeCode(gf_encryptTypeCode("B7") + "xyz"); },
                    "B7",
                    "",
                    "",
                    {}},
        RefusalCase{"OneCharacterTypeIsOne", [] { return gf_decryptTypeCode("Q"); }, "D", "", "", {}},
        RefusalCase{"TypeCharacterTheSchemeHasNoPlaceFor",
                    [] { return gf_decryptTypeCode("Tp-L"); },
                    "",
                    "invalid",
                    "decrypt type \"Tp-L\" error",
                    {}},
        RefusalCase{"ClearTypeOfFiveCannotBeStored",
                    [] { return gf_encryptTypeCode("A320X"); },
                    "",
                    "invalid",
                    "",
                    {}},
        RefusalCase{"LowerCaseAirlineCannotBeStored",
                    [] { return gf_encryptAirline("dlh"); },
                    "",
                    "invalid",
                    "",
                    {}}),
    test::CaseName{});

}  // namespace
}  // namespace orv
