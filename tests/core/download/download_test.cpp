/*
 * Runs file downloads against a small HTTP server inside the test and checks the target file, the
 * leftovers and the requests that arrived. Each test has its own temporary working folder and
 * points the download site at its server, so nothing leaves the machine. A download is judged by
 * its result and by the folder's entries, because a failure has to leave the old target and no
 * partial file. The site setting and the exit flag are global and are put back after each test.
 */
#include "core/download/download.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/log.h"
#include "core/shell.h"
#include "support/case_name.h"
#include "support/http_server.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class Download : public ::testing::Test {
  protected:
    void SetUp() override {
        gf_startLog();
        gf_setDownloadSiteForTests({m_server.baseAddress(), 2, 1});
    }
    void TearDown() override {
        // The exit test leaves this flag set, and while it is set every download is refused, so
        // later tests would fail without the reset.
        g_exiting = false;
        gf_resetDownloadSiteForTests();
        gf_closeLog();
    }

    bool download(const std::string& path, const fs::path& target) {
        const CurlHandle handle = gf_newCurlHandle();
        // The path is appended directly to the base address, which already ends in a slash, so
        // callers pass it without a leading one.
        return gf_downloadFile(handle.get(), m_server.baseAddress() + path, target, true);
    }
    std::vector<std::string> logLines() {
        // Closing comes first so that the file is complete when read. Call this after the last
        // action whose messages matter.
        gf_closeLog();
        return test::readLines(m_work / kLogFileName);
    }
    // Everything in the working folder but the log.
    std::vector<std::string> files() const { return test::entryNames(m_work.path(), kLogFileName); }

    test::TempWorkDir m_work;
    test::HttpServer m_server;
};

TEST_F(Download, FetchesTheWholeBodyWithTheUserAgent) {
    std::string body(300000, 'b');
    // A zero byte at the front would cut the body to nothing if it were handled as a C string, and
    // 300000 bytes are more than libcurl delivers in one piece.
    body[0] = '\0';
    m_server.serve("/data/file.bin", body);
    test::writeFile("file.bin", "older content");
    EXPECT_TRUE(download("data/file.bin", "file.bin"));
    EXPECT_EQ(test::readFile("file.bin"), body);
    EXPECT_THAT(files(), ElementsAre("file.bin"));
    ASSERT_EQ(m_server.requests().size(), 1U);
    EXPECT_EQ(m_server.requests()[0].path, "/data/file.bin");
    EXPECT_EQ(m_server.requests()[0].userAgent, "VLMR");
}

struct FailureCase {
    const char* name;
    void (*arrange)(test::HttpServer& server);
};

class FailedDownload : public Download, public ::testing::WithParamInterface<FailureCase> {};

// Whatever goes wrong, the target keeps what it held and no partial file is left.
TEST_P(FailedDownload, LeavesTheTargetAsItWas) {
    GetParam().arrange(m_server);
    test::writeFile("file.bin", "older content");
    EXPECT_FALSE(download("file.bin", "file.bin"));
    EXPECT_EQ(test::readFile("file.bin"), "older content");
    EXPECT_THAT(files(), ElementsAre("file.bin"));
}

// The cases fail at different stages: an error status before any useful body, a body that never
// begins, and one that ends after 4 of its 100000 announced bytes. The text "oops" must not end up
// in the target either.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedDownload,
    ::testing::Values(
        FailureCase{"NotFound", [](test::HttpServer&) {}},
        FailureCase{"ServerError", [](test::HttpServer& s) { s.status("/file.bin", 500, "oops"); }},
        FailureCase{"StallEndedByTheTimeOut", [](test::HttpServer& s) { s.stall("/file.bin", "", 100000); }},
        FailureCase{"TruncatedBody", [](test::HttpServer& s) { s.truncate("/file.bin", "half", 100000); }}),
    test::CaseName{});

TEST_F(Download, ALinkPlantedAtThePartialNameIsNotWrittenThrough) {
    VLMR_REQUIRE_SYMLINKS();
    m_server.serve("/file.bin", "fresh");
    test::writeFile("victim.txt", "keep me");
    // The download collects its bytes under the target's name plus ".part". Opening that name as
    // it stands would follow the link and overwrite victim.txt.
    fs::create_symlink("victim.txt", "file.bin.part");
    EXPECT_TRUE(download("file.bin", "file.bin"));
    EXPECT_EQ(test::readFile("file.bin"), "fresh");
    EXPECT_EQ(test::readFile("victim.txt"), "keep me");
}

TEST_F(Download, AnExitEndsAStalledTransfer) {
    // The last value is the stall time-out, raised from 1 to 600 so that it can't end the transfer
    // before the exit does.
    gf_setDownloadSiteForTests({m_server.baseAddress(), 2, 600});
    m_server.stall("/slow.bin", "begin", 100000);
    std::thread exit([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        g_exiting = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(download("slow.bin", "slow.bin"));
    exit.join();
    // Far below the stall time-out: only the exit can have ended it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_THAT(files(), IsEmpty());

    // While the exit is under way nothing starts.
    m_server.serve("/fast.bin", "x");
    EXPECT_FALSE(download("fast.bin", "fast.bin"));
    // Still one request, the stalled one: the second download was turned down before it reached
    // the server.
    EXPECT_EQ(m_server.requests().size(), 1U);
}

TEST_F(Download, PlainHttpIsRefusedOutsideATestsOwnServer) {
    m_server.serve("/file.bin", "x");
    // Without the test setting, the server's own address is just another plain HTTP address. The
    // empty request list shows that the refusal comes before any connection.
    gf_resetDownloadSiteForTests();
    EXPECT_FALSE(download("file.bin", "file.bin"));
    EXPECT_THAT(m_server.requests(), IsEmpty());
    EXPECT_EQ(gf_downloadBaseAddress(), "https://www.velmora-p3d.org/downloads/");
    EXPECT_EQ(gf_p3dDownloadUrl(), "https://www.velmora-p3d.org/downloads/P3D/");

    // A host that merely begins like the loopback address is not it.
    gf_setDownloadSiteForTests({m_server.baseAddress(), 2, 1});
    const CurlHandle handle = gf_newCurlHandle();
    EXPECT_FALSE(gf_downloadFile(handle.get(), "http://127.0.0.1.invalid/file.bin", "file.bin", true));
    EXPECT_THAT(files(), IsEmpty());
}

TEST_F(Download, TargetThatCannotBeWrittenOrNoHandle) {
    m_server.serve("/file.bin", "x");
    // The folder "no" is never created, so the output can't be opened. That happens before the
    // transfer, which is why the server sees no request.
    const fs::path target = m_work / "no" / "file.bin";
    EXPECT_FALSE(download("file.bin", target));
    EXPECT_FALSE(gf_downloadFile(nullptr, m_server.baseAddress() + "file.bin", "file.bin", true));
    EXPECT_THAT(logLines(), Contains(fmt::format("could not open output file: {}", target.string())));
    EXPECT_THAT(m_server.requests(), IsEmpty());
}

TEST_F(Download, ASiteFolderServesItsFilesAndNothingOutsideIt) {
    test::TempDir site;
    test::writeFile(site / "dbase.zip", "zip bytes");
    test::writeFile(m_work / "outside.txt", "not the site's");
    EXPECT_FALSE(gf_useDownloadSiteFolder(site / "missing"));
    ASSERT_TRUE(gf_useDownloadSiteFolder(site.path()));
    EXPECT_EQ(gf_downloadBaseAddress(),
              "file://" + (fs::weakly_canonical(site.path()) / "").generic_string());
    const CurlHandle handle = gf_newCurlHandle();
    EXPECT_TRUE(gf_downloadFile(handle.get(), gf_downloadBaseAddress() + "dbase.zip", "dbase.zip", true));
    EXPECT_EQ(test::readFile("dbase.zip"), "zip bytes");
    // The file exists and is readable, so the failure can only come from its place outside the
    // site folder.
    const std::string outside = "file://" + fs::weakly_canonical(m_work / "outside.txt").generic_string();
    EXPECT_FALSE(gf_downloadFile(handle.get(), outside, "copy.txt", true));
    EXPECT_FALSE(fs::exists("copy.txt"));
}

}  // namespace
}  // namespace orv
