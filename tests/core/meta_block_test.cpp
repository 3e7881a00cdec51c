#include "core/meta_block.h"

#include <algorithm>
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "core/day_slot.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/version.h"
#include "core/xml_file.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

constexpr std::time_t kJan2nd2024 = 1704196800;  // 2024-01-02 12:00:00 UTC
const std::string kWarning = "===> meta data incorrect?";

class Meta : public ::testing::Test {
  protected:
    void SetUp() override {
        gf_setClockSourceForTests([] { return kJan2nd2024; });
        gf_startLog();
    }
    void TearDown() override {
        gf_closeLog();
        gf_setClockSourceForTests({});
        for (StringParameter* p : {&author, &date, &version, &copyright}) {
            p->resetToDefault();
        }
    }
    // Closes the log before reading it, so that the lines written so far are in the file. Only
    // lines equal to the whole warning count, and a test calls this last because the log stays
    // closed.
    std::ptrdiff_t warnings() {
        gf_closeLog();
        const std::vector<std::string> lines = test::readLines(m_work / kLogFileName);
        return std::count(lines.begin(), lines.end(), kWarning);
    }

    test::TempWorkDir m_work;
};

TEST_F(Meta, WrittenBlockReadsBackFromTheFile) {
    copyright.set("(c) us");
    pugi::xml_document doc;
    ASSERT_TRUE(gf_writeMeta(doc));
    // A sibling after the block gives the file other content too, so the check on first_child()
    // below shows that the block stands first.
    doc.append_child("airport");
    ASSERT_TRUE(gf_saveXmlAtomically(doc, "generated.xml"));

    pugi::xml_document back;
    ASSERT_TRUE(back.load_file("generated.xml"));
    EXPECT_STREQ(back.first_child().name(), "meta");
    std::vector<std::string> entries;
    for (const pugi::xml_node info : back.child("meta").children("info")) {
        EXPECT_STREQ(info.first_attribute().name(), "name");
        EXPECT_STREQ(info.first_attribute().next_attribute().name(), "value");
        entries.push_back(std::string(info.attribute("name").value()) + "=" +
                          info.attribute("value").value());
    }
    EXPECT_THAT(entries,
                ::testing::ElementsAre("author=Velmora_P3D", "version=" + g_programVersion.toString(),
                                       "date=" + gf_utcDateText(), "copyright=(c) us"));
    EXPECT_EQ(gf_utcDateText(), "Jan  2, 2024");

    EXPECT_TRUE(gf_readMeta(back));
    EXPECT_EQ(author.value(), "Velmora_P3D");
    EXPECT_EQ(date.value(), "Jan  2, 2024");
    EXPECT_EQ(version.value(), g_programVersion.toString());
    EXPECT_EQ(warnings(), 0);
}

TEST_F(Meta, BlockGoesAfterTheChildrenOfTheNode) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("root");
    root.append_child("first");
    ASSERT_TRUE(gf_writeMeta(root));
    EXPECT_STREQ(root.last_child().name(), "meta");
    EXPECT_EQ(std::distance(root.last_child().children().begin(), root.last_child().children().end()), 4);

    // Neither a document nor an element: nothing can be added.
    pugi::xml_node text = root.append_child(pugi::node_pcdata);
    // A text node cannot have children and a null node has no document to add to, so both are
    // reported as false.
    EXPECT_FALSE(gf_writeMeta(text));
    EXPECT_FALSE(gf_writeMeta(pugi::xml_node()));
    EXPECT_FALSE(lf_appendMetaInfo(text, "author", "x"));
    EXPECT_EQ(lf_metaXPath("date"), "/meta/info[@name='date']");
}

struct ReadCase {
    const char* name;
    const char* xml;
    bool result;
    const char* author;
    const char* date;
    const char* version;  // "untouched" when the entry is not looked at
};

class ReadMeta : public Meta, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadMeta, TestsThePresenceOfAuthorDateAndVersion) {
    const ReadCase& c = GetParam();
    // A marker that is neither the default nor a value in the cases. It tells an entry that was
    // not looked at ("untouched") from one looked for and not found, which leaves "".
    version.set("untouched");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(c.xml));
    EXPECT_EQ(gf_readMeta(doc), c.result);
    EXPECT_EQ(author.value(), c.author);
    EXPECT_EQ(date.value(), c.date);
    EXPECT_EQ(version.value(), c.version);
    // A failed read warns once, however many entries it did not reach.
    EXPECT_EQ(warnings(), c.result ? 0 : 1);
}

// The entries are looked for in the order author, date, version, whatever their order in the file,
// and the first one missing ends the read. So in AuthorMissing the date stays "" although the file
// holds "D", while in DateMissing the author "A" is already taken. An entry with an empty or
// absent value still counts as present. NestedMeta fails because the path starts at the top of the
// document.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadMeta,
    ::testing::Values(
        ReadCase{"WithoutCopyright",
                 R"(<meta><info name="author" value="A"/><info name="version" value="1.2.3"/>)"
                 R"(<info name="date" value="D"/></meta>)",
                 true, "A", "D", "1.2.3"},
        ReadCase{"OtherOrderOtherVersionAndEmptyValue",
                 R"(<meta><info name="date" value="D"/><info name="version" value="0.0.1"/>)"
                 R"(<info name="author" value=""/></meta><data/>)",
                 true, "", "D", "0.0.1"},
        ReadCase{
            "EntryWithoutValue",
            R"(<meta><info name="author"/><info name="date" value="D"/><info name="version" value="V"/></meta>)",
            true, "", "D", "V"},
        ReadCase{"DateMissing",
                 R"(<meta><info name="author" value="A"/><info name="version" value="V"/></meta>)", false,
                 "A", "", "untouched"},
        ReadCase{"AuthorMissing",
                 R"(<meta><info name="date" value="D"/><info name="version" value="V"/></meta>)", false, "",
                 "", "untouched"},
        ReadCase{"VersionMissing",
                 R"(<meta><info name="author" value="A"/><info name="date" value="D"/></meta>)", false, "A",
                 "D", ""},
        ReadCase{"NestedMeta",
                 R"(<file><meta><info name="author" value="A"/><info name="date" value="D"/>)"
                 R"(<info name="version" value="V"/></meta></file>)",
                 false, "", "", "untouched"},
        ReadCase{"NoMeta", R"(<parameters/>)", false, "", "", "untouched"}),
    test::CaseName{});

}  // namespace
}  // namespace orv
