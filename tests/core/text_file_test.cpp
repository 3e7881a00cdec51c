/*
 * Writes small files byte by byte and checks how they are recognised, split into UTF-8 lines,
 * written, counted and removed. Reading goes in two steps: the leading bytes select an encoding
 * number, and that number selects the conversion. Lines are appended to the caller's container,
 * and a failure is reported by the return value and, for some errors, in the log. The fixture
 * gives each test its own folder and log; reading the log closes it, so that comes after the calls
 * under test.
 */
#include "core/text_file.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "core/log.h"
#include "platform/system/file.h"
#include "platform/system/utf8_path.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::IsNull;
using ::testing::StartsWith;

// Byte order marks of UTF-16 little endian, UTF-16 big endian and UTF-8.
const std::string kMarkLe = "\xFF\xFE";
const std::string kMarkBe = "\xFE\xFF";
const std::string kMarkUtf8 = "\xEF\xBB\xBF";

// Builds the bytes by hand, so the result does not depend on the machine's byte order. U+20AC
// becomes AC 20 in little endian and 20 AC in big endian. A character above U+FFFF is already two
// units in the input and gives four bytes.
std::string utf16(const std::u16string& text, bool littleEndian) {
    std::string bytes;
    for (const char16_t unit : text) {
        const auto high = static_cast<char>(unit >> 8U);
        const auto low = static_cast<char>(unit & 0xFFU);
        bytes += littleEndian ? std::string{low, high} : std::string{high, low};
    }
    return bytes;
}
std::string le(const std::u16string& text) {
    return utf16(text, true);
}
std::string be(const std::u16string& text) {
    return utf16(text, false);
}

class TextFiles : public ::testing::Test {
  protected:
    void SetUp() override { gf_startLog(); }
    void TearDown() override { gf_closeLog(); }

    // Closing first brings the written lines into the file. TearDown closes the log once more, so
    // a second close has to be harmless.
    std::vector<std::string> logLines() {
        gf_closeLog();
        return test::readLines(m_work / kLogFileName);
    }
    fs::path write(const std::string& name, const std::string& bytes) {
        test::writeFile(m_work / name, bytes);
        return m_work / name;
    }

    test::TempWorkDir m_work;
};

// ---- Every encoding into UTF-8 lines ----

struct EncodingCase {
    const char* name;
    std::string bytes;
    // The expected number: 0 without a mark, 1 for UTF-16 little endian, 2 for big endian, 3 for
    // UTF-8 with a mark.
    int encoding;
    // For a failing file these are the lines completed before the error.
    std::vector<std::string> lines;
    bool result = true;
};

class Encodings : public TextFiles, public ::testing::WithParamInterface<EncodingCase> {};

TEST_P(Encodings, ReadAsUtf8Lines) {
    const EncodingCase& c = GetParam();
    const fs::path file = write("file.txt", c.bytes);
    EXPECT_EQ(gf_textFileEncoding(file), c.encoding);
    std::vector<std::string> lines;
    EXPECT_EQ(gf_readExtTextFileToStringVector(file, lines), c.result);
    EXPECT_EQ(lines, c.lines);
}

// A line end closes a line and does not open another, so "abc\r\n" gives one line. In the
// odd-length case "ab" is complete and stays, while the unfinished "cd" is dropped with the stray
// byte. The lone surrogate holds a zero byte, so its string needs the explicit length 2; without
// it the text would end after D8. A single FF is only half a mark and is read as plain bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Encodings,
    ::testing::Values(
        EncodingCase{"Utf16LeCrLf", kMarkLe + le(u"abc\r\n\u00E9\r\n"), 1, {"abc", "\xC3\xA9"}},
        // Every character stays, also the last one of a line without a carriage return.
        EncodingCase{"Utf16LeLastLineWithoutLineEnd", kMarkLe + le(u"abc\r\nxy"), 1, {"abc", "xy"}},
        EncodingCase{"Utf16BeLf", kMarkBe + be(u"abc\n\u20AC\n"), 2, {"abc", "\xE2\x82\xAC"}},
        EncodingCase{"Utf16BlankLinesAndSurrogatePair",
                     kMarkLe + le(u"\r\n\U0001F600\r\n\r\nz"),
                     1,
                     {"", "\xF0\x9F\x98\x80", "", "z"}},
        EncodingCase{"Utf16MarkOnly", kMarkLe, 1, {}},
        EncodingCase{"Utf16OddByteCount", kMarkLe + le(u"ab\r\ncd") + "x", 1, {"ab"}, false},
        EncodingCase{"Utf16LoneSurrogate",
                     kMarkBe + be(u"ok\n") + std::string("\xD8\x00", 2) + be(u"\n"),
                     2,
                     {"ok"},
                     false},
        EncodingCase{"Utf8MarkCrLf", kMarkUtf8 + "h\xC3\xA9llo\r\nx", 3, {"h\xC3\xA9llo", "x"}},
        EncodingCase{"Utf8WithoutMarkKeepsBytes", "caf\xC3\xA9\nline\r\n", 0, {"caf\xC3\xA9", "line"}},
        EncodingCase{"AnsiBytesKeptUnchanged", "caf\xE9\r\n", 0, {"caf\xE9"}},
        EncodingCase{"BadUtf8KeptUnchanged", "\xC3\x28\n", 0, {"\xC3\x28"}},
        EncodingCase{"CarriageReturnInsideLineKept", "a\rb\nc\r", 0, {"a\rb", "c\r"}},
        EncodingCase{"Empty", "", 0, {}}, EncodingCase{"OneByte", "\xFF", 0, {"\xFF"}}),
    test::CaseName{});

// The bytes 00 DC are U+DC00 in little endian, the second half of a pair without its first. The
// other file has one byte after the mark, which is half a unit. Its message has a colon right
// after "utf8", so the pattern below cannot match the first message, which goes on with a comma.
TEST_F(TextFiles, Utf16ConversionErrorsAreShownOnTheStatusLine) {
    std::vector<std::string> lines;
    EXPECT_FALSE(gf_readExtTextFileToStringVector(
        write("lone.txt", kMarkLe + le(u"a\n") + std::string("\x00\xDC", 2)), lines));
    EXPECT_FALSE(gf_readExtTextFileToStringVector(write("odd.txt", kMarkLe + "a"), lines));
    const std::vector<std::string> log = logLines();
    EXPECT_THAT(log, Contains("conversion from error from utf16 to utf8, code: 1113"));
    EXPECT_THAT(log, Contains(StartsWith("conversion from error from utf16 to utf8: ")));
}

// Number 1 stands for UTF-16 here, and the byte order comes from the mark in the file. Without a
// mark the bytes 00 68 are read as "h".
TEST_F(TextFiles, Utf16WithoutMarkReadDirectlyIsBigEndian) {
    std::vector<std::string> lines;
    EXPECT_TRUE(lf_readTextFileByEncoding(1, write("bare.txt", be(u"hi\r\n")), lines));
    EXPECT_THAT(lines, ElementsAre("hi"));
}

TEST_F(TextFiles, LinesAreAppendedAndOnlyTheFilesOwnMarkIsRemoved) {
    std::vector<std::string> lines{"kept"};
    EXPECT_TRUE(gf_readExtTextFileToStringVector(write("mark.txt", kMarkUtf8 + "x\n"), lines));
    EXPECT_THAT(lines, ElementsAre("kept", "x"));
}

TEST_F(TextFiles, FileThatCannotBeOpened) {
    const fs::path missing = m_work / "missing.txt";
    EXPECT_EQ(gf_textFileEncoding(missing), 5);
    // A folder gets the same number as a missing file; the log lines tell them apart.
    EXPECT_EQ(gf_textFileEncoding(m_work.path()), 5);
    std::vector<std::string> lines;
    EXPECT_FALSE(gf_readExtTextFileToStringVector(missing, lines));
    EXPECT_FALSE(lf_readTextFileByEncoding(1, missing, lines));
    EXPECT_FALSE(lf_readTextFileByEncoding(0, missing, lines));
    EXPECT_THAT(lines, IsEmpty());
    // The system's code, and on Windows its text: a folder is refused as EISDIR (21) on Linux, as access
    // denied (5) on Windows.
    const std::int32_t folderError = platform::windowsFileSystem() ? 5 : 21;
    // Code 2 means "not found" on Linux and on Windows, so it needs no switch like the folder's
    // code.
    const std::vector<std::string> log = logLines();
    EXPECT_THAT(log, Contains(fmt::format("cannot open file {} for character encoding, err: {}",
                                          missing.string(), platform::fileErrorText(2))));
    EXPECT_THAT(log, Contains(fmt::format("cannot open file {} for character encoding, err: {}",
                                          m_work.path().string(), platform::fileErrorText(folderError))));
}

// ---- Reader and record ----

TEST_F(TextFiles, TextFileReadGivesItsLinesOrNull) {
    TextFile file{write("two.txt", "one\r\ntwo\n"), {}};
    std::vector<std::string>* lines = file.read(8);
    // The pointer leads into the record itself and is valid only as long as the record lives.
    ASSERT_EQ(lines, &file.lines);
    EXPECT_THAT(*lines, ElementsAre("one", "two"));

    TextFile empty{write("empty.txt", ""), {}};
    // Null stands for an empty file as well as for one that cannot be read, so callers cannot tell
    // the two apart.
    EXPECT_THAT(empty.read(8), IsNull());
    TextFile missing{m_work / "missing.txt", {}};
    EXPECT_THAT(missing.read(8), IsNull());

    // The static form returns the lines by value and follows the same rule with nullopt.
    EXPECT_EQ(TextFile::read(m_work / "two.txt"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(TextFile::read(m_work / "empty.txt"), std::nullopt);
}

TEST_F(TextFiles, ReaderAppendsEveryLineToAList) {
    std::list<std::string> lines{"before"};
    TextFileReader reader;
    EXPECT_TRUE(reader.readLines(write("list.txt", "a\r\n\r\nb"), lines));
    EXPECT_THAT(lines, ElementsAre("before", "a", "", "b"));
    // A failed read leaves the list as it was, with its four entries.
    EXPECT_FALSE(reader.readLines(m_work / "missing.txt", lines));
    EXPECT_EQ(lines.size(), 4U);
}

// ---- Writers ----

// Text files are written in text mode: a line ends as the system's text files do.
const char* const kTextLineEnd = platform::windowsFileSystem() ? "\r\n" : "\n";

TEST_F(TextFiles, WrittenLinesReadBack) {
    const fs::path file = m_work / "out.txt";
    // The old text is longer than the new one, so leftover bytes at the end would show if the file
    // were not replaced in full.
    test::writeFile(file, "old content that is longer");
    const std::vector<std::string> lines{"first", "", "caf\xC3\xA9"};
    ASSERT_TRUE(gf_writeLinesToFile(lines, file));
    EXPECT_EQ(test::readFile(file), fmt::format("first{0}{0}caf\xC3\xA9{0}", kTextLineEnd));
    std::vector<std::string> back;
    EXPECT_TRUE(gf_readExtTextFileToStringVector(file, back));
    EXPECT_EQ(back, lines);
}

TEST_F(TextFiles, StringIsWrittenWithOrWithoutLineEnd) {
    const fs::path file = m_work / "text.txt";
    ASSERT_TRUE(gf_writeStringToFile("abc", file, true));
    EXPECT_EQ(test::readFile(file), std::string("abc") + kTextLineEnd);
    // The second write replaces the first: nothing of "abc" or its line end remains.
    ASSERT_TRUE(gf_writeStringToFile("x", file, false));
    EXPECT_EQ(test::readFile(file), "x");
}

TEST_F(TextFiles, WritersReportFilesThatWereNotWritten) {
    // The folder "no" does not exist, and the writers do not create it.
    const fs::path noFolder = m_work / "no" / "such.txt";
    EXPECT_FALSE(gf_writeStringToFile("abc", noFolder, false));
    EXPECT_FALSE(gf_writeLinesToFile({"abc"}, noFolder));
    // On a full disk the writes fail, and the file stays as it was: it is replaced only when whole.
    const fs::path kept = m_work / "kept.txt";
    test::writeFile(kept, "old");
    // The hook reports a full disk for this one target. It is global and holds a reference to a
    // local variable, so it has to be cleared before the test ends.
    gf_setFullDiskForTests([&kept](const fs::path& target) { return target == kept; });
    EXPECT_FALSE(gf_writeStringToFile(std::string(100000, 'x'), kept, true));
    EXPECT_FALSE(gf_writeLinesToFile({"abc"}, kept));
    gf_setFullDiskForTests({});
    EXPECT_EQ(test::readFile(kept), "old");
    // The new content goes to a file beside the target first, and a failed write must not leave
    // that behind.
    EXPECT_FALSE(fs::exists(m_work / "kept.txt.tmp"));
}

#ifndef _WIN32  // named pipes of the file system are Linux's
// A pipe in place of a file has no writer: a reader that opened it would wait for ever.
TEST_F(TextFiles, APipeInPlaceOfAFileIsNoFileToRead) {
    const fs::path pipe = m_work / "aircraft.cfg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::vector<std::string> lines;
    EXPECT_FALSE(gf_readExtTextFileToStringVector(pipe, lines));
    // The owner may read this pipe, yet it gets the same number as a file that cannot be opened:
    // the kind of file decides, not the permission.
    EXPECT_EQ(gf_textFileEncoding(pipe), kEncodingCannotOpen);
    EXPECT_FALSE(TextFile::read(pipe).has_value());
    EXPECT_THAT(lines, IsEmpty());
}
#endif

// ---- File system ----

TEST_F(TextFiles, CountsTheRegularFilesOfAFolderFollowingLinks) {
    VLMR_REQUIRE_SYMLINKS();
    const fs::path folder = m_work / "folder";
    fs::create_directories(folder / "sub");
    test::writeFile(folder / "a.txt", "a");
    test::writeFile(folder / "b.txt", "b");
    test::writeFile(folder / "sub" / "c.txt", "c");
    // The folder "sub" is neither counted nor entered, so c.txt does not add to the two.
    EXPECT_EQ(gf_countFilesInFolder(folder), 2);
    fs::create_symlink(folder / "a.txt", folder / "link.txt");
    fs::create_symlink(folder / "gone.txt", folder / "dangling.txt");
    // The link to a.txt counts as a file of its own, the dangling one does not: 2 + 1 = 3.
    EXPECT_EQ(gf_countFilesInFolder(folder), 3);
    EXPECT_EQ(gf_countFilesInFolder(m_work / "missing"), 0);
    // A missing folder counts as empty, but a path that is not a folder is an error.
    EXPECT_THROW(gf_countFilesInFolder(folder / "a.txt"), fs::filesystem_error);
}

TEST_F(TextFiles, RemoveFileIfExists) {
    // True means that the file is gone afterwards, not that there was one to remove.
    EXPECT_TRUE(gf_removeFileIfExists(m_work / "missing.txt"));
    const fs::path file = write("here.txt", "x");
    EXPECT_TRUE(gf_removeFileIfExists(file));
    EXPECT_FALSE(fs::exists(file));
    // The inner folder matters: an empty folder could be removed, one with content makes the call
    // throw.
    fs::create_directories(m_work / "full" / "inside");
    EXPECT_THROW(gf_removeFileIfExists(m_work / "full"), fs::filesystem_error);
}

}  // namespace
}  // namespace orv
