// Names outside the ANSI code page on Windows (run under Wine in CI).
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/atomic_file.h"
#include "core/text_file.h"
#include "platform/system/utf8_path.h"
#include "support/temp_dir.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using platform::pathFromUtf8;
using platform::utf8FromPath;

// A user name and a folder outside every ANSI code page.
constexpr const char* kWideName = "J\xC3\xB6rg \xE4\xB8\xAD\xE6\x96\x87";

// Names outside the ANSI code page: a text becomes the path it names and back, and the files of such a
// folder are created, replaced and read under their own names.
TEST(WidePaths, NamesOutsideTheAnsiCodePageSurviveEveryFileCall) {
    test::TempDir dir;
    const fs::path folder = dir.path() / pathFromUtf8(kWideName);
    EXPECT_EQ(utf8FromPath(pathFromUtf8(kWideName)), kWideName);
    ASSERT_TRUE(fs::create_directory(folder));
    const fs::path target = folder / "parameters.xml";
    for (const std::string content : {"first", "second, replacing the first"}) {
        AtomicFile file(target);
        ASSERT_TRUE(file.open());
        std::fputs(content.c_str(), file.file());
        ASSERT_TRUE(file.commit());
        std::ifstream in(target, std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        EXPECT_EQ(read.str(), content);
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(utf8FromPath(entry.path().filename()));
    }
    EXPECT_EQ(names, std::vector<std::string>{"parameters.xml"});  // no temporary file left

    const fs::path marked = folder / pathFromUtf8(std::string(kWideName) + ".txt");
    std::ofstream(marked, std::ios::binary) << "\xFF\xFE" << std::string("a\0", 2);
    EXPECT_EQ(gf_textFileEncoding(marked), kEncodingUtf16Le);
}

}  // namespace
}  // namespace orv
