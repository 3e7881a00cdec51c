/*
 * Checks the log writers, the backups made at start, the closing time line, and the helpers that
 * format a time and make text fit for one log line. The log tests work in a temporary directory,
 * because the log goes to a relative Log.txt. A run goes from gf_startLog(), which writes the
 * header, through the writers to gf_closeLog(), which adds the time; lines written outside that
 * span are dropped. The logger is shared by the whole process, and two tests write to it from
 * several threads.
 */
#include "core/log.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <atomic>
#include <chrono>
#include <csignal>
#include <regex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/log_safe_text.h"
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
    // The embedded newline makes two lines of one call: five calls give six lines, and with the
    // header and the closing time that is 8.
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
    // Four runs are the fewest that push one out: after the fourth start "second" is in Log00.txt,
    // "third" in Log0.txt, and "first" is gone.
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
    // Two files written plus one backup; a name without a dot gets no copy.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator{}),
              3);
}

TEST(Log, StartFailsWithSysError40WhenTheFileCannotBeCreated) {
    VLMR_REQUIRE_SYMLINKS();
    TempWorkDir dir;
    // A link into a folder that does not exist: nothing to back up, and the file cannot be made.
    std::filesystem::create_symlink("missing/Log.txt", "Log.txt");
    try {
        gf_startLog();
        FAIL() << "no exception";
    } catch (const SysErrorException& e) {
        EXPECT_STREQ(e.what(), "sys error 40: Failed to write file Log.txt");
    }
    gf_writeLogLine("after a failed start");  // writes nothing, throws nothing
    EXPECT_FALSE(g_logger.isOpen());
}

TEST(Log, TheClosingTimeIsTheLastLineWhileOtherThreadsStillWrite) {
    TempWorkDir dir;
    gf_startLog();
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&stop] {
            while (!stop.load()) {
                gf_writeLogLine("busy writer");
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Closing happens while the writers still run, so lines may arrive during and after it; they
    // have to be dropped, not appended behind the time.
    gf_closeLog();
    // Has to follow the close: stopping earlier could leave no writer to compete with it.
    stop = true;
    for (auto& w : writers) {
        w.join();
    }
    const auto lines = readLines("Log.txt");
    // The header and the closing time are certain; how many busy lines got in depends on
    // scheduling.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines.back(), std::regex(R"(\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4})")))
        << lines.back();
}

#ifndef _WIN32
// A write that fails for want of room (here the process's file size limit, which Linux has and Windows has
// not) loses its line only: once there is room again the next lines are written, each on a line of its own.
TEST(Log, WritingGoesOnAfterAFailedWrite) {
    TempWorkDir dir;
    gf_startLog();
    gf_writeLogLine("before");
    // The size is taken while the log is open, so a line must have reached the file by the time
    // its writer returns.
    const auto size = static_cast<rlim_t>(std::filesystem::file_size("Log.txt"));
    // Exceeding the limit raises SIGXFSZ, which ends the process by default; when it is ignored,
    // the write fails instead.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    const rlimit saved = limit;
    // Only the soft limit is lowered, as an unprivileged process could not raise the hard one
    // again.
    limit.rlim_cur = size + 10;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    gf_writeLogLine(std::string(100, 'x'));  // only its first ten bytes fit
    gf_writeLogLine("lost too");
    // The limit holds for the whole process, so it has to be lifted before the next lines and
    // before later tests.
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &saved), 0);
    gf_writeLogLine("after");
    gf_writeLogLine("and on");
    gf_closeLog();
    const auto lines = readLines("Log.txt");
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[1], "before");
    EXPECT_EQ(lines[2], std::string(10, 'x'));
    // The cut line lost its newline, so the logger has to end it before writing this one; "lost
    // too" leaves no trace.
    EXPECT_EQ(lines[3], "after");
    EXPECT_EQ(lines[4], "and on");
}
#endif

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
    // Two threads with 500 lines each, the header and the closing time; the loop below skips the
    // first and last line.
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

// A one-digit day is padded with a blank, keeping 24 characters. 400000000000 seconds falls past
// the year 9999, which would not fit, and gives the epoch text instead.
INSTANTIATE_TEST_SUITE_P(Cases, UtcTimeText,
                         ::testing::Values(TimeCase{"epoch", 0, "Thu Jan  1 00:00:00 1970"},
                                           TimeCase{"traffic", 1700000000, "Tue Nov 14 22:13:20 2023"},
                                           TimeCase{"singleDigitDay", 1796428800, "Sat Dec  5 00:00:00 2026"},
                                           TimeCase{"beyondFourDigitYears", 400000000000,
                                                    "Thu Jan  1 00:00:00 1970"}),
                         test::CaseName{});

TEST(LogSafeText, IsBoundedOneLineAndValidUtf8) {
    EXPECT_EQ(gf_logSafeText("plain text, 1.5"), "plain text, 1.5");
    // A backslash is doubled so that a real one cannot be mistaken for the start of an escape.
    EXPECT_EQ(gf_logSafeText("a\nb\r\x01\x7f\\c"), "a\\x0Ab\\x0D\\x01\\x7F\\\\c");
    const std::string longText(300, 'x');
    // The limit is 200 bytes of text, with the dots added on top; exactly 200 bytes stay unmarked.
    EXPECT_EQ(gf_logSafeText(longText), std::string(200, 'x') + "...");
    EXPECT_EQ(gf_logSafeText(std::string(200, 'y')), std::string(200, 'y'));
    // The cut never splits a character: "é" is two bytes at 199 and 200.
    const std::string accented = std::string(199, 'x') + "\xC3\xA9" + "tail";
    // A cut at 200 bytes would keep 0xC3 without its 0xA9, so it falls back to 199.
    EXPECT_EQ(gf_logSafeText(accented), std::string(199, 'x') + "...");
    // Valid characters pass; every byte outside a valid character is escaped like a control character.
    EXPECT_EQ(gf_logSafeText("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9B\xA9"),
              "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9B\xA9");
    // The literal is split because b is a hex digit and would be read as part of the \xFF escape.
    EXPECT_EQ(gf_logSafeText("a\xFF"
                             "b\xC3"),
              "a\\xFFb\\xC3");                                              // a stray byte, a cut sequence
    EXPECT_EQ(gf_logSafeText("\xC0\xAF"), "\\xC0\\xAF");                    // an overlong '/'
    EXPECT_EQ(gf_logSafeText("\xED\xA0\x80"), "\\xED\\xA0\\x80");           // a surrogate
    EXPECT_EQ(gf_logSafeText("\xF4\x90\x80\x80"), "\\xF4\\x90\\x80\\x80");  // above U+10FFFF
    EXPECT_EQ(gf_logSafeText("\x80z"), "\\x80z");                           // a lone continuation byte
}

}  // namespace
}  // namespace orv
