/*
 * Checks loading and atomic saving of XML documents on real files, in a temporary folder that each
 * test makes for itself. A save goes through a temporary name, the target's name plus .tmp, so the
 * tests look at both names afterwards. After a success the target holds the whole new document and
 * nothing is left at the temporary name; after a failure the target is as it was.
 */
#include "core/xml_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TempDir;
using test::writeFile;

TEST(XmlFile, LoadRefusesFoldersMissingAndMalformedFiles) {
    TempDir dir;
    fs::create_directory(dir / "folder.xml");
    writeFile(dir / "bad.xml", "<a><b></a>");
    writeFile(dir / "good.xml", "<a x='1'/>");
    pugi::xml_document doc;
    EXPECT_FALSE(gf_loadXmlFile(doc, dir / "folder.xml"));
    EXPECT_FALSE(gf_loadXmlFile(doc, dir / "missing.xml"));
    EXPECT_FALSE(gf_loadXmlFile(doc, dir / "bad.xml"));
    // pugixml keeps what it parsed before an error, so an empty document shows that the loader
    // does not pass on a partial tree.
    EXPECT_FALSE(doc.first_child());
    ASSERT_TRUE(gf_loadXmlFile(doc, dir / "good.xml"));
    EXPECT_STREQ(doc.child("a").attribute("x").value(), "1");
}

TEST(XmlFile, SaveReplacesTheFileWholeAndLeavesNoTemporary) {
    TempDir dir;
    writeFile(dir / "s.xml", "old content");
    pugi::xml_document doc;
    doc.append_child("parameters").append_child("parameter").append_attribute("name") = "LOG";
    ASSERT_TRUE(gf_saveXmlAtomically(doc, dir / "s.xml"));
    EXPECT_EQ(readFile(dir / "s.xml"),
              "<?xml version=\"1.0\"?>\n<parameters>\n\t<parameter name=\"LOG\" />\n</parameters>\n");
    EXPECT_FALSE(fs::exists(dir / "s.xml.tmp"));
}

TEST(XmlFile, SaveIntoAMissingFolderFailsAndChangesNothing) {
    TempDir dir;
    pugi::xml_document doc;
    doc.append_child("x");
    EXPECT_FALSE(gf_saveXmlAtomically(doc, dir / "no" / "s.xml"));
    EXPECT_FALSE(fs::exists(dir / "no"));
}

// Whatever stands at the temporary name is never written through: a link planted there to make the save
// write elsewhere, or a file left by a crash.
TEST(XmlFile, SaveNeverWritesThroughWhatStandsAtTheTemporaryName) {
    VLMR_REQUIRE_SYMLINKS();
    TempDir dir;
    writeFile(dir / "victim.txt", "keep me");
    fs::create_symlink(dir / "victim.txt", dir / "s.xml.tmp");
    writeFile(dir / "other.xml", "old");
    writeFile(dir / "other.xml.tmp", "left by a crash");
    pugi::xml_document doc;
    doc.append_child("x");
    ASSERT_TRUE(gf_saveXmlAtomically(doc, dir / "s.xml"));
    ASSERT_TRUE(gf_saveXmlAtomically(doc, dir / "other.xml"));
    EXPECT_EQ(readFile(dir / "victim.txt"), "keep me");
    // Renaming the planted link into place would leave s.xml as a link to the victim.
    EXPECT_FALSE(fs::is_symlink(dir / "s.xml"));
    for (const char* name : {"s.xml", "other.xml"}) {
        EXPECT_EQ(readFile(dir / name), "<?xml version=\"1.0\"?>\n<x />\n") << name;
    }
    // symlink_status looks at the link itself; a plain exists would follow it and miss a link
    // whose target is gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "s.xml.tmp")));
    EXPECT_FALSE(fs::exists(dir / "other.xml.tmp"));
}

TEST(XmlFile, AFolderAtTheTemporaryNameFailsTheSaveAndKeepsTheFile) {
    TempDir dir;
    writeFile(dir / "s.xml", "old content");
    // An empty folder could be deleted with fs::remove, and the save would then go through; the
    // expected failure rules that out.
    fs::create_directory(dir / "s.xml.tmp");
    pugi::xml_document doc;
    doc.append_child("x");
    EXPECT_FALSE(gf_saveXmlAtomically(doc, dir / "s.xml"));
    EXPECT_EQ(readFile(dir / "s.xml"), "old content");
}

}  // namespace
}  // namespace orv
