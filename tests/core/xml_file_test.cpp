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

}  // namespace
}  // namespace orv
