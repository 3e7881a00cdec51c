#include "airports/bgl/bgl_file.h"
#include "platform/system/file.h"

#include <cstdio>

namespace orv {

namespace {

constexpr std::size_t kSectionCountOffset = 20;
constexpr std::size_t kHeaderSizeOffset = 4;
constexpr std::size_t kSectionFlagsOffset = 4;
constexpr std::size_t kSectionSubsectionOffset = 12;
constexpr std::size_t kSubsectionRecordsOffset = 8;
constexpr std::size_t kSmallestQuickTestFile = 14;  // bytes; a file this short or shorter holds nothing
constexpr std::size_t kSmallestScenery = 60;        // bytes: the header and one further word
constexpr std::size_t kQuickTestRead = 1024;        // bytes read at once by the quick test

std::uint32_t lf_word(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8U) |
           (static_cast<std::uint32_t>(bytes[2]) << 16U) | (static_cast<std::uint32_t>(bytes[3]) << 24U);
}

// The start of the word that holds the byte at `offset`.
std::size_t lf_wordStart(std::uint32_t offset) {
    return offset & ~std::size_t{3};
}

// The section table of `count` entries fits before the end of a file of `fileSize` bytes.
bool lf_tableFits(std::uint64_t count, std::uint64_t fileSize) {
    return count != 0 && kBglHeaderBytes + kBglSectionEntryBytes * count < fileSize;
}

}  // namespace

bool lf_hasAirportSection(const std::filesystem::path& bglPath) {
    // The walk asks this of every scenery file: one unbuffered read takes the header with a table of up to
    // 48 sections, and tells the size of a file shorter than that read.
    std::FILE* file = platform::openFileStream(bglPath, "rb");
    if (file == nullptr) {
        return false;
    }
    std::setvbuf(file, nullptr, _IONBF, 0);
    std::vector<unsigned char> head(kQuickTestRead);
    std::size_t got = std::fread(head.data(), 1, head.size(), file);
    std::uint64_t fileSize = got;
    bool airport = false;
    if (got >= kBglHeaderBytes && got > kSmallestQuickTestFile) {
        const std::uint32_t count = lf_word(head.data() + kSectionCountOffset);
        const std::uint64_t tableEnd = kBglHeaderBytes + std::uint64_t{kBglSectionEntryBytes} * count;
        if (got == head.size() && tableEnd >= got) {
            // A longer file with a longer table: its size, and the rest of the table.
            const long end = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : -1;
            fileSize = end < 0 ? 0 : static_cast<std::uint64_t>(end);
            if (lf_tableFits(count, fileSize) && std::fseek(file, static_cast<long>(got), SEEK_SET) == 0) {
                head.resize(tableEnd);
                got += std::fread(head.data() + got, 1, head.size() - got, file);
            }
        }
        if (lf_tableFits(count, fileSize) && got >= tableEnd) {
            for (std::size_t entry = kBglHeaderBytes; entry < tableEnd && !airport;
                 entry += kBglSectionEntryBytes) {
                airport = lf_word(head.data() + entry) == kBglAirportSection;
            }
        }
    }
    std::fclose(file);
    return airport;
}

bool lf_hasAirportSection(const BglStream& image) {
    if (image.size() <= kSmallestQuickTestFile || image.size() < kBglHeaderBytes) {
        return false;
    }
    const std::uint32_t count = image.u32(kSectionCountOffset);
    if (!lf_tableFits(count, image.size())) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (image.u32(kBglHeaderBytes + i * kBglSectionEntryBytes) == kBglAirportSection) {
            return true;
        }
    }
    return false;
}

std::vector<std::size_t> lf_airportRecordStarts(const BglStream& image) {
    std::vector<std::size_t> starts;
    if (image.size() < kSmallestScenery || image.u32(kHeaderSizeOffset) != kBglHeaderSizeWord) {
        return starts;
    }
    const std::uint64_t count = image.u32(kSectionCountOffset);
    if (kBglHeaderBytes + kBglSectionEntryBytes * count > image.size()) {
        return starts;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = kBglHeaderBytes + i * kBglSectionEntryBytes;
        if (image.u32(entry) != kBglAirportSection ||
            (image.u32(entry + kSectionFlagsOffset) & kBglSkippedSectionFlag) != 0) {
            continue;
        }
        // Both offsets address whole words: records start on word boundaries.
        const std::size_t subsection = lf_wordStart(image.u32(entry + kSectionSubsectionOffset));
        starts.push_back(lf_wordStart(image.u32(subsection + kSubsectionRecordsOffset)));
    }
    return starts;
}

void lf_walkRecords(const BglStream& image, std::size_t start, std::size_t end,
                    const std::function<bool(const BglRecord&)>& visit) {
    std::size_t offset = start;
    while (offset < end) {
        const BglRecord record{offset, image.u16(offset), image.i32(offset + 2)};
        if (!visit(record)) {
            return;
        }
        const std::int32_t words = record.size / 4;
        if (words <= 0) {
            return;
        }
        offset += static_cast<std::size_t>(words) * 4;
    }
}

}  // namespace orv
