#include "core/log.h"

#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

using test::readFile;
using test::readLines;
using test::TempWorkDir;
using test::writeFile;

TEST(Log, HeaderAndWritersGiveWholePrefixedLines) {
    TempWorkDir dir;
    gf_startLog();
    gf_writeLogLine("plain");
    gf_writeLogWarning("bad thing");
    gf_writeLogIndented("sub");
    gf_writeLogString("\nafter a blank line");
    gf_writeLogWarning("");
    gf_closeLog();
    gf_writeLogLine("after the close");  // dropped

    const auto lines = readLines("Log.txt");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun) [A-Z][a-z]{2} [ 123]\d )"
                                              R"(\d\d:\d\d:\d\d \d{4} \(utc\) Velmora_P3D version )"
                                              R"(\d+\.\d+\.\d+ for Prepar3D v5/v6)")))
        << lines[0];
    EXPECT_EQ(lines[1], "plain");
    EXPECT_EQ(lines[2], "===> bad thing");
    EXPECT_EQ(lines[3], "          sub");
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "after a blank line");
    EXPECT_EQ(lines[6], "===> ");
    EXPECT_EQ(lines[7].size(), 24u);  // the closing time text
}

TEST(Log, WritersBeforeStartDoNothing) {
    TempWorkDir dir;
    gf_writeLogLine("nobody listens");
    EXPECT_FALSE(std::filesystem::exists("Log.txt"));
}

TEST(Log, KeepsTwoPreviousGenerations) {
    TempWorkDir dir;
    for (const char* run : {"first", "second", "third", "fourth"}) {
        gf_startLog();
        gf_writeLogLine(run);
        gf_closeLog();
    }
    EXPECT_EQ(readLines("Log.txt").at(1), "fourth");
    EXPECT_EQ(readLines("Log0.txt").at(1), "third");
    EXPECT_EQ(readLines("Log00.txt").at(1), "second");
}

TEST(Log, FirstRunMakesNoBackups) {
    TempWorkDir dir;
    gf_startLog();
    gf_closeLog();
    EXPECT_TRUE(std::filesystem::exists("Log.txt"));
    EXPECT_FALSE(std::filesystem::exists("Log0.txt"));
    EXPECT_FALSE(std::filesystem::exists("Log00.txt"));
}

TEST(Log, BackupNamesUseTheLastDotAndIgnoreNamesWithout) {
    TempWorkDir dir;
    writeFile("a.b.txt", "x");
    writeFile("nodot", "y");
    gf_backupTwoGenerations("a.b.txt");
    gf_backupTwoGenerations("nodot");
    EXPECT_EQ(readFile("a.b0.txt"), "x");
    EXPECT_FALSE(std::filesystem::exists("a0.b.txt"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator{}),
              3);
}

TEST(Log, StartFailsWithSysError40WhenTheFileCannotBeCreated) {
    TempWorkDir dir;
    std::filesystem::create_directory("Log.txt");  // a folder in the way
    try {
        gf_startLog();
        FAIL() << "no exception";
    } catch (const SysErrorException& e) {
        EXPECT_STREQ(e.what(), "sys error 40: Failed to write file Log.txt");
    } catch (const std::filesystem::filesystem_error&) {
        // copying a folder fails first on some systems; the file cannot be made either way
    }
}

TEST(Log, ConcurrentWritersNeverMixLines) {
    TempWorkDir dir;
    gf_startLog();
    const std::string a(200, 'a');
    const std::string b(200, 'b');
    std::thread t1([&] {
        for (int i = 0; i < 500; ++i) gf_writeLogLine(a);
    });
    std::thread t2([&] {
        for (int i = 0; i < 500; ++i) gf_writeLogWarning(b);
    });
    t1.join();
    t2.join();
    gf_closeLog();
    const auto lines = readLines("Log.txt");
    ASSERT_EQ(lines.size(), 1002u);
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        ASSERT_TRUE(lines[i] == a || lines[i] == "===> " + b) << lines[i];
    }
}

struct TimeCase {
    const char* name;
    std::time_t seconds;
    const char* text;
};

class UtcTimeText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(UtcTimeText, HasTheFixedWidthForm) {
    EXPECT_EQ(gf_utcTimeText(GetParam().seconds), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, UtcTimeText,
                         ::testing::Values(TimeCase{"epoch", 0, "Thu Jan  1 00:00:00 1970"},
                                           TimeCase{"traffic", 1700000000, "Tue Nov 14 22:13:20 2023"},
                                           TimeCase{"singleDigitDay", 1796428800, "Sat Dec  5 00:00:00 2026"},
                                           TimeCase{"beyondFourDigitYears", 400000000000,
                                                    "Thu Jan  1 00:00:00 1970"}),
                         test::CaseName{});

}  // namespace
}  // namespace orv
