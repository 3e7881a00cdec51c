/*
 * Checks reading a zip package: listing its entries, streaming one in chunks and reading one whole
 * into a string. The fixture writes a fresh archive with a small file, a directory and a large
 * patterned file before each test and opens it. The tests take entries from entries() and hand
 * them back to stream() or readWhole(), where 0 means success and other codes tell why reading
 * stopped. The last test uses a second object that fails to open, then moves the fixture's archive
 * away.
 */
#include "core/download/zip_archive.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/zip_builder.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// More than two chunks, not a multiple of the chunk size, and not all alike.
std::string largeContent() {
    std::string content(2 * ZipArchive::kChunkBytes + 12345, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) {
        // The bytes repeat every 251 positions (0, 138, 25, ...), so lost, repeated or shifted
        // data shows up in the comparison unless it moves by a multiple of 251.
        content[i] = static_cast<char>((i * 7919U) % 251U);
    }
    return content;
}

class Zip : public ::testing::Test {
  protected:
    void SetUp() override {
        test::writeZip(m_path, {{"readme.txt", "hello"}, {"docs", "", true}, {"big.bin", m_large}});
        ASSERT_TRUE(m_archive.open(m_path));
    }

    test::TempDir m_dir;
    fs::path m_path = m_dir / "package.zip";
    std::string m_large = largeContent();
    // Declared last, so it is destroyed before m_dir; m_path likewise needs m_dir to be built
    // first.
    ZipArchive m_archive;
};

TEST_F(Zip, ListsItsEntriesInOrder) {
    const std::vector<ZipEntry> entries = m_archive.entries();
    ASSERT_EQ(entries.size(), 3U);
    EXPECT_EQ(entries[0].name, "readme.txt");
    EXPECT_EQ(entries[0].size, 5U);
    EXPECT_FALSE(entries[0].isDirectory());
    EXPECT_EQ(entries[1].name, "docs/");
    EXPECT_TRUE(entries[1].isDirectory());
    EXPECT_EQ(entries[2].size, m_large.size());
}

TEST_F(Zip, StreamsInChunksOfHalfAMebibyte) {
    const std::vector<ZipEntry> entries = m_archive.entries();
    ASSERT_EQ(entries.size(), 3U);
    const ZipEntry big = entries[2];
    std::vector<std::size_t> chunkSizes;
    std::string streamed;
    // The limit is inclusive: an entry of exactly big.size bytes passes, while a limit one byte
    // lower is refused in the next test.
    EXPECT_EQ(m_archive.stream(big, big.size,
                               [&](std::string_view chunk) {
                                   chunkSizes.push_back(chunk.size());
                                   streamed.append(chunk);
                                   return true;
                               }),
              0);
    EXPECT_EQ(streamed, m_large);
    ASSERT_GE(chunkSizes.size(), 3U);
    for (const std::size_t size : chunkSizes) {
        EXPECT_LE(size, ZipArchive::kChunkBytes);
    }

    std::string whole;
    EXPECT_EQ(m_archive.readWhole(entries[0], 100, whole), 0);
    EXPECT_EQ(whole, "hello");
}

TEST_F(Zip, RefusesEntriesAboveTheLimitAndStopsWhenTheSinkDoes) {
    const std::vector<ZipEntry> entries = m_archive.entries();
    ASSERT_EQ(entries.size(), 3U);
    const ZipEntry big = entries[2];
    // Old content must be gone after a refusal, so that a caller cannot mistake it for the entry.
    std::string content = "stale";
    EXPECT_EQ(m_archive.readWhole(big, big.size - 1, content), ZipArchive::kTooLarge);
    EXPECT_TRUE(content.empty());

    int chunks = 0;
    EXPECT_EQ(m_archive.stream(big, big.size,
                               [&chunks](std::string_view) {
                                   ++chunks;
                                   // Refusing the first chunk ends the stream with no second call.
                                   return false;
                               }),
              ZipArchive::kSinkRefused);
    EXPECT_EQ(chunks, 1);
}

TEST_F(Zip, WhatIsNoArchiveDoesNotOpen) {
    ZipArchive other;
    EXPECT_FALSE(other.open(m_dir / "missing.zip"));
    test::writeFile(m_dir / "text.zip", "this is not a zip archive");
    EXPECT_FALSE(other.open(m_dir / "text.zip"));
    EXPECT_FALSE(other.isOpen());
    EXPECT_TRUE(other.entries().empty());
    std::string content;
    EXPECT_NE(other.readWhole(ZipEntry{}, 100, content), 0);

    // A move hands the open archive over.
    ZipArchive moved = std::move(m_archive);
    EXPECT_TRUE(moved.isOpen());
    EXPECT_EQ(moved.entries().size(), 3U);
}

}  // namespace
}  // namespace orv
