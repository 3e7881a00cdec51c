/*
 * Converts text between UTF-8, UTF-16 and the ANSI code page and checks the results, the error
 * codes and the limits of what is written. The two helpers make the count pass and the fill pass
 * of a UTF conversion and compare their lengths, so a test that goes through them covers both
 * passes. Tables of named cases drive the valid and the malformed UTF input, while the tests of
 * malformed input call the conversions directly to see the bare count and error. The ANSI tests
 * work on whole strings and allow for the platform's own table, where Windows and Linux differ.
 */
#include "platform/system/code_pages.h"

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "platform/system/utf8_path.h"
#include "platform/system/win_error.h"
#include "support/case_name.h"

namespace orv::platform {
namespace {

// Both passes, as a caller does them: count, then fill a buffer of that size.
std::u16string toUtf16(std::string_view utf8, std::int32_t* error = nullptr) {
    // An empty output span asks for the length alone. For the four UTF-8 bytes F0 9F 98 80 the
    // count is 2, one unit for each half of the surrogate pair.
    const ConversionCount counted = utf8ToUtf16(utf8, {});
    std::u16string wide(static_cast<std::size_t>(counted.length), u'\0');
    // A count of 0 comes from empty input or from a refusal. There is nothing to fill then, so the
    // first result stands, and its error with it.
    const ConversionCount written = counted.length > 0 ? utf8ToUtf16(utf8, wide) : counted;
    if (error != nullptr) {
        *error = written.error;
    }
    // Both passes must agree, or a caller that sizes its buffer by the first would lose or invent
    // units in the second.
    EXPECT_EQ(written.length, counted.length);
    return wide;
}

// The mirror of toUtf16, with the same two passes. Here the count is in bytes: the one unit U+20AC
// needs 3.
std::string toUtf8(std::u16string_view wide, std::int32_t* error = nullptr) {
    const ConversionCount counted = utf16ToUtf8(wide, {});
    std::string utf8(static_cast<std::size_t>(counted.length), '\0');
    const ConversionCount written = counted.length > 0 ? utf16ToUtf8(wide, utf8) : counted;
    if (error != nullptr) {
        *error = written.error;
    }
    EXPECT_EQ(written.length, counted.length);
    return utf8;
}

// The texts are owned strings and not pointers, so a case can hold a null character in its middle.
struct UtfPair {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of UtfPair.
// A failed case then prints its name in place of the raw bytes of the struct.
void PrintTo(const UtfPair& c, std::ostream* os) {
    *os << c.name;
}

class ValidUtf : public ::testing::TestWithParam<UtfPair> {};

TEST_P(ValidUtf, ConvertsBothWays) {
    const UtfPair& c = GetParam();
    // Starts at a value that is not success, so a helper that failed to store the error would be
    // noticed.
    std::int32_t error = -1;
    EXPECT_EQ(toUtf16(c.utf8, &error), c.utf16);
    EXPECT_EQ(error, kErrorSuccess);
    EXPECT_EQ(toUtf8(c.utf16, &error), c.utf8);
    EXPECT_EQ(error, kErrorSuccess);
}

// The null case passes its length of 3, since a plain literal would end at the first null and
// leave just "a". The pair is U+1F600: less 0x10000 that is 0xF600, whose upper ten bits 0x3D give
// D83D and whose lower ten bits 0x200 give DE00.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValidUtf,
    ::testing::Values(UtfPair{"ascii", "abc", u"abc"}, UtfPair{"twoBytes", "\xC3\xA9", u"\u00E9"},
                      UtfPair{"euro", "\xE2\x82\xAC", u"\u20AC"},
                      UtfPair{"surrogatePair", "\xF0\x9F\x98\x80", u"\xD83D\xDE00"},
                      UtfPair{"embeddedNull", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
                      // A mark is a character like any other: kept, not consumed.
                      UtfPair{"byteOrderMark", "\xEF\xBB\xBFx", u"\uFEFFx"}, UtfPair{"empty", "", u""}),
    test::CaseName());

TEST(LongUtf, CrossesTheInternalChunks) {
    std::string utf8;
    std::u16string utf16;
    // A round adds 1 + 3 + 4 = 8 bytes and 1 + 1 + 2 = 4 units, which makes 40000 bytes and 20000
    // units in the end, with sequences of different lengths throughout.
    for (int i = 0; i < 5000; ++i) {
        utf8 += "a\xE2\x82\xAC\xF0\x9F\x98\x80";
        utf16 += u"a\u20AC\xD83D\xDE00";
    }
    EXPECT_EQ(toUtf16(utf8), utf16);
    EXPECT_EQ(toUtf8(utf16), utf8);
}

struct InvalidUtf8 {
    const char* name;
    std::string bytes;
};
void PrintTo(const InvalidUtf8& c, std::ostream* os) {
    *os << c.name;
}

class InvalidUtf8Input : public ::testing::TestWithParam<InvalidUtf8> {};

// Asks with and without a buffer, because a caller may meet the bad bytes in either pass and must
// get the same answer: length 0 and the error.
TEST_P(InvalidUtf8Input, IsRefusedWithNoMapping) {
    const ConversionCount counted = utf8ToUtf16(GetParam().bytes, {});
    EXPECT_EQ(counted.length, 0);
    EXPECT_EQ(counted.error, kErrorNoUnicodeTranslation);
    // No case is longer than 4 bytes, so 16 units are ample and a refusal cannot come from lack of
    // room.
    std::u16string room(16, u'\0');
    const ConversionCount written = utf8ToUtf16(GetParam().bytes, room);
    EXPECT_EQ(written.length, 0);
    EXPECT_EQ(written.error, kErrorNoUnicodeTranslation);
}

// C3 needs a continuation byte from 80 to BF, and 28 is none. ED A0 80 would decode to the
// surrogate U+D800, C0 80 is a two-byte form of U+0000, and F4 90 80 80 would be U+110000, one
// past the last code point. The last case has good text first: "ab" must not come back as a
// partial result of length 2.
INSTANTIATE_TEST_SUITE_P(Cases, InvalidUtf8Input,
                         ::testing::Values(InvalidUtf8{"badContinuation", "\xC3\x28"},
                                           InvalidUtf8{"encodedSurrogate", "\xED\xA0\x80"},
                                           InvalidUtf8{"overlongNull", "\xC0\x80"},
                                           InvalidUtf8{"beyondUnicode", "\xF4\x90\x80\x80"},
                                           InvalidUtf8{"cutOffAtEnd", "ab\xE2\x82"}),
                         test::CaseName());

struct InvalidUtf16 {
    const char* name;
    std::u16string units;
};
void PrintTo(const InvalidUtf16& c, std::ostream* os) {
    *os << c.name;
}

class InvalidUtf16Input : public ::testing::TestWithParam<InvalidUtf16> {};

TEST_P(InvalidUtf16Input, IsRefusedWithNoMapping) {
    const ConversionCount counted = utf16ToUtf8(GetParam().units, {});
    EXPECT_EQ(counted.length, 0);
    EXPECT_EQ(counted.error, kErrorNoUnicodeTranslation);
}

// A high surrogate must be followed at once by a low one. The cases break this with a letter after
// the high half, a low half alone, the end of the text, and the two halves in the wrong order.
INSTANTIATE_TEST_SUITE_P(Cases, InvalidUtf16Input,
                         ::testing::Values(InvalidUtf16{"loneHigh", u"\xD800x"},
                                           InvalidUtf16{"loneLow", u"x\xDC00"},
                                           InvalidUtf16{"highAtEnd", u"x\xD83D"},
                                           InvalidUtf16{"reversedPair", u"\xDE00\xD83D"}),
                         test::CaseName());

TEST(Utf8ToUtf16, TooSmallBufferIsReportedNotOverrun) {
    std::u16string room(3, u'#');
    // Four units are needed and two are offered. The third unit of the string lies just behind the
    // span, so its '#' shows whether the conversion wrote past the end.
    const ConversionCount written = utf8ToUtf16("abcd", std::span(room).first(2));
    EXPECT_EQ(written.length, 0);
    EXPECT_EQ(written.error, kErrorInsufficientBuffer);
    EXPECT_EQ(room[2], u'#');
}

TEST(Utf16ToUtf8, AFailureDoesNotSpoilTheNextConversion) {
    // The input stops in the middle of a pair. Any state kept from it would show in the next call
    // as an error or as extra bytes around "ok".
    EXPECT_EQ(utf16ToUtf8(u"ab\xD800", {}).error, kErrorNoUnicodeTranslation);
    EXPECT_EQ(toUtf8(u"ok"), "ok");
}

TEST(AnsiCodePage, IsWindows1252) {
    // Bytes 80 to 9F are where Windows-1252 departs from Latin-1, so the first three map to
    // distant code points. From A0 on, byte and code point have the same number.
    const AnsiConversion upper = ansiToUtf8("\x80\x8A\x9F\xA0\xE9\xFF");
    EXPECT_EQ(upper.error, kErrorSuccess);
    // U+20AC euro, U+0160 S caron, U+0178 Y diaeresis, U+00A0, U+00E9, U+00FF.
    EXPECT_EQ(upper.text, "\xE2\x82\xAC\xC5\xA0\xC5\xB8\xC2\xA0\xC3\xA9\xC3\xBF");
    EXPECT_EQ(utf8ToAnsi(upper.text).text, "\x80\x8A\x9F\xA0\xE9\xFF");
}

TEST(AnsiCodePage, EveryAssignedByteRoundTrips) {
    for (int b = 1; b < 256; ++b) {
        // These five bytes have no character in Windows-1252. What they give depends on the
        // platform, which the next test deals with.
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
            continue;
        }
        const std::string ansi(1, static_cast<char>(b));
        const AnsiConversion utf8 = ansiToUtf8(ansi);
        // Ends the loop at the first byte that does not convert, since its text would be of no use
        // for the way back. The byte's number is added to the message.
        ASSERT_EQ(utf8.error, kErrorSuccess) << b;
        EXPECT_EQ(utf8ToAnsi(utf8.text).text, ansi) << b;
    }
}

TEST(AnsiCodePage, UnassignedBytesAndForeignCharactersAreErrors) {
    // The five bytes that Windows-1252 leaves unassigned are errors for the Linux stand-in; Windows' own
    // table of the code page maps them to the control characters U+0081 ... U+009D, and its answer counts.
    if (!windowsFileSystem()) {
        // The first case has a good letter before the bad byte: the text must still be empty, not
        // "a".
        for (const char* ansi : {"a\x81", "\x8D", "\x8F", "\x90", "\x9D"}) {
            const AnsiConversion utf8 = ansiToUtf8(ansi);
            EXPECT_EQ(utf8.error, kErrorNoUnicodeTranslation) << ansi;
            EXPECT_EQ(utf8.text, "");
        }
        // C2 81 is U+0081 in UTF-8, so the way back refuses the same character that the byte 81
        // does not give.
        EXPECT_EQ(utf8ToAnsi("\xC2\x81").error, kErrorNoUnicodeTranslation);
    }
    // U+4E2D has no place in the code page, and broken UTF-8 is no text.
    EXPECT_EQ(utf8ToAnsi("a\xE4\xB8\xAD").error, kErrorNoUnicodeTranslation);
    EXPECT_EQ(utf8ToAnsi("\xC3\x28").error, kErrorNoUnicodeTranslation);
}

}  // namespace
}  // namespace orv::platform
