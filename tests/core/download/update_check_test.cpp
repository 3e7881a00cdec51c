/*
 * Tests the start-up's search for a newer program version and the fetching of data packages, both
 * against a local HTTP server. The update path reads the version file, compares versions,
 * downloads the named package, checks its digest and unpacks the single installer; finding one
 * ends the start-up with a user error, while each problem is logged and lets it go on. Data
 * packages take a simpler path from zip to target file. The fixture redirects the site and the
 * install path to temporary places, and the tests judge by files, requests and log lines.
 */
#include "core/download/update_check.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/download/download.h"
#include "core/errors.h"
#include "core/log.h"
#include "core/settings.h"
#include "support/case_name.h"
#include "support/http_server.h"
#include "support/temp_dir.h"
#include "support/version_steps.h"
#include "support/zip_builder.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

const std::string kFailedStatus =
    "The downloading/unzipping of the new version failed? Try manually via Quillbrook website";

// The digest comes from the program's own function, which works on files, hence the temporary one.
// Sha256OfFiles below ties that function to known digests, so the other tests may rely on it.
std::string sha256Of(const std::string& bytes) {
    const test::TempDir dir;
    test::writeFile(dir / "bytes", bytes);
    return gf_fileSha256(dir / "bytes");
}

// Versions are built from the running program's own, so the tests keep their meaning when that
// number changes. Steps back are left to older(), since subtracting from a part that is 0 would
// give a negative number.
Version relative(int majorStep, int minorStep, int patchStep) {
    return {g_programVersion.major + majorStep, g_programVersion.minor + minorStep,
            g_programVersion.patch + patchStep};
}

Version older() {
    return test::olderVersion();
}

std::string versionJson(const Version& v, const std::string& sha256) {
    // Doubled braces are literal ones in a fmt string; the single pairs are the four values.
    return fmt::format(R"({{"major":{},"minor":{},"patch":{},"sha256":"{}"}})", v.major, v.minor, v.patch,
                       sha256);
}

class SiteFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        gf_startLog();
        gf_setDownloadSiteForTests({m_server.baseAddress(), 2, 2});
        // The installer is unpacked into the install path. Pointing it at the working folder lets
        // files() see everything an update check leaves behind.
        PROGRAM_INSTALL_PATH.set(m_work.path().string());
    }
    void TearDown() override {
        // Some tests lower the entry limit to 1000 bytes. It is shared by the whole process, so it
        // is put back here, as are the site and the install path.
        gf_setZipEntryLimitForTests(0);
        gf_resetDownloadSiteForTests();
        PROGRAM_INSTALL_PATH.resetToDefault();
        gf_closeLog();
    }
    std::vector<std::string> logLines() {
        gf_closeLog();
        return test::readLines(m_work / kLogFileName);
    }
    // Everything in the working folder but the log.
    std::vector<std::string> files() const { return test::entryNames(m_work.path(), kLogFileName); }

    test::TempWorkDir m_work;
    test::HttpServer m_server;
};

// ---- Version file and digests ----

TEST(VersionFile, NamesTheVersionAndTheInstallersDigest) {
    const std::string digest(64, 'a');
    // Six capitals and 58 letters make a digest of 64 characters, which is accepted and returned
    // in lower case. The rows below fall back to an empty digest: a bare version text, 3
    // characters instead of 64, and a "g" that is no hex digit.
    SiteVersion site = gf_parseVersionFile(versionJson({10, 9, 4}, "ABCDEF" + digest.substr(6)));
    EXPECT_EQ(site.version, (Version{10, 9, 4}));
    EXPECT_EQ(site.installerSha256, "abcdef" + digest.substr(6));

    EXPECT_EQ(gf_parseVersionFile("10.9.4").version, (Version{10, 9, 4}));
    EXPECT_EQ(gf_parseVersionFile("10.9.4").installerSha256, "");
    EXPECT_EQ(gf_parseVersionFile(versionJson({10, 9, 4}, "abc")).installerSha256, "");
    EXPECT_EQ(gf_parseVersionFile(versionJson({10, 9, 4}, std::string(63, 'a') + "g")).installerSha256, "");
    EXPECT_EQ(gf_installerPackageName({10, 9, 4}), "setup_Velmora_P3D_d_v10.9.4.zip");
}

TEST(VersionFile, Sha256OfFiles) {
    EXPECT_EQ(sha256Of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // A file that can't be read gives an empty digest and not that of empty content, so the two
    // cases stay distinguishable.
    EXPECT_EQ(gf_fileSha256("/no/such/file"), "");
}

// ---- The update check ----

class UpdateCheck : public SiteFixture {
  protected:
    // Serves a newer version with a package of the given entries; the digest is the package's unless given.
    Version offer(const std::vector<test::ZipItem>& items, const std::string& digest = {}) {
        // One patch step is the smallest version that still counts as newer.
        const Version v = relative(0, 0, 1);
        const std::string package = test::zipBytes(items);
        m_server.serve("/release/" + gf_installerPackageName(v), package);
        // The digest is taken from the very bytes served, so by default the offer passes the
        // digest check. A test that wants a mismatch hands in its own.
        m_server.serve("/release/version_P3D.json",
                       versionJson(v, digest.empty() ? sha256Of(package) : digest));
        return v;
    }
    std::string installerPath() const { return (m_work / kInstallerFileName).string(); }
};

TEST_F(UpdateCheck, NewerVersionIsUnpackedAndEndsTheStartUp) {
    const Version v = offer({{"bin", "", true}, {"setup.exe", "MZ the installer"}});
    try {
        // Success shows as an exception, because the user has to leave the program and run the
        // installer. A normal return would mean that no update was offered.
        gf_checkForNewVersion();
        FAIL() << "no user error";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(std::string(e.what()),
                  fmt::format("New version {} available. Exit here, and run as administrator:   \"{}\"",
                              v.toString(), installerPath()));
    }
    EXPECT_EQ(test::readFile(kInstallerFileName), "MZ the installer");
    // The package is gone after unpacking, and neither the folder entry nor the name setup.exe
    // appears: the one file is written under the fixed installer name.
    EXPECT_THAT(files(), ElementsAre(kInstallerFileName));
    const std::string package = gf_installerPackageName(v);
    // The version file has to be read first, as it supplies the version that forms the package's
    // name.
    EXPECT_THAT(m_server.requestedPaths(), ElementsAre("/release/version_P3D.json", "/release/" + package));
    const std::vector<std::string> log = logLines();
    EXPECT_THAT(log, Contains("downloaded " + package));
    EXPECT_THAT(log, Contains(fmt::format("{} unzipped to {}", package, installerPath())));
}

struct NoOfferCase {
    const char* name;
    std::string versionFile;  // empty: none on the site
    std::vector<std::string> expectedRequests;
    std::vector<std::string> expectedLog;
};

class NoOffer : public UpdateCheck, public ::testing::WithParamInterface<NoOfferCase> {};

TEST_P(NoOffer, StartUpGoesOnWithoutInstaller) {
    const NoOfferCase& c = GetParam();
    if (!c.versionFile.empty()) {
        m_server.serve("/release/version_P3D.json", c.versionFile);
    }
    // An installer left from an earlier run must survive a check that offers nothing, so its
    // content is compared as well as its presence.
    test::writeFile("install_new_version.exe", "from before");
    EXPECT_NO_THROW(gf_checkForNewVersion());
    EXPECT_EQ(m_server.requestedPaths(), c.expectedRequests);
    EXPECT_THAT(files(), ElementsAre(kInstallerFileName));
    EXPECT_EQ(test::readFile(kInstallerFileName), "from before");
    const std::vector<std::string> log = logLines();
    for (const std::string& line : c.expectedLog) {
        EXPECT_THAT(log, Contains(line));
    }
    // No expected lines means a quiet outcome, so both failure messages must be missing. Without
    // this a same or older version could be reported as a failed update unnoticed.
    if (c.expectedLog.empty()) {
        EXPECT_THAT(log, Not(Contains(kFailedStatus)));
        EXPECT_THAT(log, Not(Contains("===> Program Version file not found?")));
    }
}

const std::string kVersionAddress = "/release/version_P3D.json";

// In none of these cases is the package requested. A newer version without a digest is given up
// before the download, since there would be nothing to check the package against. An empty first
// line counts as a missing version file even though a newer version follows on the second.
INSTANTIATE_TEST_SUITE_P(
    Cases, NoOffer,
    ::testing::Values(
        NoOfferCase{
            "SameVersion", versionJson(relative(0, 0, 0), std::string(64, 'a')), {kVersionAddress}, {}},
        NoOfferCase{"OlderVersion", versionJson(older(), std::string(64, 'a')), {kVersionAddress}, {}},
        NoOfferCase{"NewerWithoutDigest",
                    relative(1, 0, 0).toString(),
                    {kVersionAddress},
                    {fmt::format("===> the version file names no digest of {}",
                                 gf_installerPackageName(relative(1, 0, 0))),
                     kFailedStatus}},
        NoOfferCase{"EmptyFirstLine",
                    "\n" + relative(1, 0, 0).toString(),
                    {kVersionAddress},
                    {"===> Program Version file not found?"}}),
    test::CaseName{});

TEST_F(UpdateCheck, MissingVersionFileNamesTheAddress) {
    gf_checkForNewVersion();
    // The message carries the full address, built from the base address with its final slash.
    EXPECT_THAT(logLines(), Contains(fmt::format("===> downloading \"{}release/version_P3D.json\" failed",
                                                 m_server.baseAddress())));
    EXPECT_THAT(files(), IsEmpty());
}

struct BadPackageCase {
    const char* name;
    std::vector<test::ZipItem> items;
    bool wrongDigest = false;
    std::string expectedWarning;
};

class BadPackage : public UpdateCheck, public ::testing::WithParamInterface<BadPackageCase> {};

TEST_P(BadPackage, OffersNothing) {
    const BadPackageCase& c = GetParam();
    gf_setZipEntryLimitForTests(1000);
    // The replacement has the full length of a digest, so the version file is accepted and it is
    // the comparison with the package that fails.
    const Version v = offer(c.items, c.wrongDigest ? std::string(64, '0') : std::string());
    EXPECT_NO_THROW(gf_checkForNewVersion());
    EXPECT_THAT(files(), IsEmpty());
    const std::vector<std::string> log = logLines();
    // The expected text is a pattern whose braces take the package name. It is known only at run
    // time, so fmt::runtime is needed to get past the compile-time check of format strings.
    EXPECT_THAT(log,
                Contains("===> " + fmt::format(fmt::runtime(c.expectedWarning), gf_installerPackageName(v))));
    EXPECT_THAT(log, Contains(kFailedStatus));
}

// Apart from WrongDigest the digests match, so these packages fail on their content. Folders don't
// count as files, which gives 0 for a lone folder, and 1001 bytes is one more than the limit set
// above.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadPackage,
    ::testing::Values(
        BadPackageCase{
            "WrongDigest", {{"setup.exe", "MZ"}}, true, "{} does not match the digest of the version file"},
        BadPackageCase{"SeveralFiles",
                       {{"setup.exe", "MZ"}, {"other.exe", "MZ"}},
                       false,
                       "{} holds 2 files instead of one"},
        BadPackageCase{"OnlyAFolder", {{"bin", "", true}}, false, "{} holds 0 files instead of one"},
        BadPackageCase{"OversizedEntry",
                       {{"setup.exe", std::string(1001, 'x')}},
                       false,
                       "an entry of {} is larger than 1000 bytes"}),
    test::CaseName{});

TEST_F(UpdateCheck, PackageThatIsNoZipOrNotThere) {
    const Version v = relative(0, 0, 1);
    const std::string package = gf_installerPackageName(v);
    m_server.serve("/release/" + package, "not a zip");
    // The digest belongs to these same bytes, so the package passes that check and fails only when
    // it is opened as a zip.
    m_server.serve(kVersionAddress, versionJson(v, sha256Of("not a zip")));
    gf_checkForNewVersion();
    // The version file stays on the site, so the second check still sees a newer version and now
    // fails at the download itself.
    m_server.remove("/release/" + package);
    gf_checkForNewVersion();
    EXPECT_THAT(files(), IsEmpty());
    const std::vector<std::string> log = logLines();
    EXPECT_THAT(log, Contains("===> could not open " + package));
    EXPECT_THAT(log,
                Contains(fmt::format("Downloading program installer file version {} failed", v.toString())));
}

// ---- Data packages ----

struct PackageCase {
    const char* name;
    std::vector<test::ZipItem> items;
    bool result;
    std::string expectedTarget;  // when the result is true
};

class DataPackage : public SiteFixture, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(DataPackage, WritesTheTextOfItsFileEntry) {
    const PackageCase& c = GetParam();
    gf_setZipEntryLimitForTests(1000);
    m_server.serve("/dbase.zip", test::zipBytes(c.items));
    fs::create_directories("input");
    const fs::path target = fs::path("input") / "temp2.xml";
    // The old content tells the outcomes apart: it is replaced on success and must be gone when
    // the unzipping fails, so stale data is not taken for the new.
    test::writeFile(target, "from before");
    EXPECT_EQ(gf_downloadDbase(target), c.result);
    EXPECT_FALSE(fs::exists("dbase.zip"));
    EXPECT_THAT(m_server.requestedPaths(), ElementsAre("/dbase.zip"));
    // Entry names never lead anywhere.
    EXPECT_FALSE(fs::exists(m_work.path().parent_path() / "escape.xml"));
    if (c.result) {
        EXPECT_EQ(test::readFile(target), c.expectedTarget);
    } else {
        EXPECT_FALSE(fs::exists(target));
        EXPECT_THAT(logLines(), Contains("===> unzipping dbase failed?"));
    }
}

// Unlike the installer package, a data package may hold several files, and the last one's text
// ends up in the target. Entry names are not used for the output, so "../escape.xml" lands in the
// target as well. The text is kept byte for byte, line ends included.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataPackage,
    ::testing::Values(
        PackageCase{"OneEntry", {{"dbase.xml", "<dbase/>\r\n"}}, true, "<dbase/>\r\n"},
        PackageCase{"FolderAndFile", {{"data", "", true}, {"data/dbase.xml", "<d/>"}}, true, "<d/>"},
        PackageCase{"SeveralFilesTheLastCounts", {{"a.xml", "<a/>"}, {"b.xml", "<b/>"}}, true, "<b/>"},
        PackageCase{"NameOutsideTheFolder", {{"../escape.xml", "<e/>"}}, true, "<e/>"},
        PackageCase{"OnlyAFolder", {{"data", "", true}}, false, ""},
        PackageCase{"OversizedEntry", {{"dbase.xml", std::string(1001, 'x')}}, false, ""}),
    test::CaseName{});

TEST_F(SiteFixture, DataPackageThatIsNoZipOrNotThere) {
    test::writeFile("regcodes.xml", "from before");
    m_server.serve("/AIG-regcodes.zip", "not a zip");
    EXPECT_FALSE(gf_downloadAigRegcodes("regcodes.xml"));
    // A package that arrived but can't be unpacked costs the old file.
    EXPECT_FALSE(fs::exists("regcodes.xml"));

    test::writeFile("regcodes.xml", "from before");
    m_server.remove("/AIG-regcodes.zip");
    EXPECT_FALSE(gf_downloadAigRegcodes("regcodes.xml"));
    // When the download itself fails, the old file is left alone, in contrast to the failed
    // unzipping above.
    EXPECT_EQ(test::readFile("regcodes.xml"), "from before");
    EXPECT_THAT(files(), ElementsAre("regcodes.xml"));

    m_server.serve("/AIG-regcodes.zip", test::zipBytes({{"AIG-regcodes.xml", "<r/>"}}));
    EXPECT_TRUE(gf_downloadAigRegcodes("regcodes.xml"));
    EXPECT_EQ(test::readFile("regcodes.xml"), "<r/>");

    // The log is read once at the end, because reading closes it and messages of later steps would
    // be missed.
    const std::vector<std::string> log = logLines();
    EXPECT_THAT(log, Contains("===> unzipping AIG-regcodes failed?"));
    EXPECT_THAT(log, Contains("===> downloading AIG-regcodes failed?"));
}

}  // namespace
}  // namespace orv
