#include "airports/bgl/bgl_file.h"

#include <algorithm>
#include <cstddef>
#include <span>

#include "platform/system/file.h"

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
    // The scan asks this of every scenery file: one read takes the header with a table of up to 48 sections;
    // the size of the open file tells whether a longer table fits. Only a regular file is opened, so that a
    // pipe in its place cannot block the task.
    std::int32_t error = 0;
    platform::File file = platform::File::openRead(bglPath, error);
    if (!file.valid()) {
        return false;
    }
    const auto readUpTo = [&file](unsigned char* to, std::size_t count) {
        const std::span<std::byte> room = std::as_writable_bytes(std::span(to, count));
        std::size_t got = 0;
        while (got < count) {
            const std::ptrdiff_t n = file.read(room.subspan(got));
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        return got;
    };
    std::vector<unsigned char> head(kQuickTestRead);
    std::size_t got = readUpTo(head.data(), head.size());
    const std::uint64_t fileSize = std::max<std::uint64_t>(file.size(), got);
    if (got < kBglHeaderBytes || got <= kSmallestQuickTestFile) {
        return false;
    }
    const std::uint32_t count = lf_word(head.data() + kSectionCountOffset);
    if (!lf_tableFits(count, fileSize)) {
        return false;
    }
    const std::uint64_t tableEnd = kBglHeaderBytes + std::uint64_t{kBglSectionEntryBytes} * count;
    if (got < tableEnd) {
        // A longer table: the rest of it follows what was read.
        head.resize(tableEnd);
        got += readUpTo(head.data() + got, head.size() - got);
        if (got < tableEnd) {
            return false;
        }
    }
    for (std::size_t entry = kBglHeaderBytes; entry < tableEnd; entry += kBglSectionEntryBytes) {
        if (lf_word(head.data() + entry) == kBglAirportSection) {
            return true;
        }
    }
    return false;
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
