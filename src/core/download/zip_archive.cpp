/*
 * Wraps one libzip handle opened read-only. open() takes the handle, entries() lists what the
 * archive holds, and stream() inflates one entry chunk by chunk into the caller's sink;
 * readWhole() is stream() with a sink that appends to a string. stream() reopens an entry by the
 * index that entries() recorded, so a ZipEntry belongs to the archive that was open when it was
 * listed.
 */
#include "core/download/zip_archive.h"
#include "platform/system/utf8_path.h"

#include <memory>
#include <utility>

#include <zip.h>

namespace orv {

namespace {

// unique_ptr calls its deleter for a non-null pointer only, so a failed zip_fopen_index() never
// leads to zip_fclose().
struct ZipFileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFile = std::unique_ptr<zip_file_t, ZipFileCloser>;

// stream() reports success as 0 and its own refusals as negative numbers, so a code that is not
// positive becomes ZIP_ER_INTERNAL and a failure cannot read as either.
int lf_archiveError(zip_t* archive) {
    const int code = zip_error_code_zip(zip_get_error(archive));
    return code > 0 ? code : ZIP_ER_INTERNAL;
}

}  // namespace

ZipArchive::~ZipArchive() {
    close();
}

ZipArchive::ZipArchive(ZipArchive&& other) noexcept : m_archive(std::exchange(other.m_archive, nullptr)) {}

ZipArchive& ZipArchive::operator=(ZipArchive&& other) noexcept {
    if (this != &other) {
        close();
        m_archive = std::exchange(other.m_archive, nullptr);
    }
    return *this;
}

bool ZipArchive::open(const std::filesystem::path& path) {
    close();
    int error = 0;
    m_archive = zip_open(platform::utf8FromPath(path).c_str(), ZIP_RDONLY, &error);
    return m_archive != nullptr;
}

void ZipArchive::close() {
    if (m_archive != nullptr) {
        // Nothing was changed, so discarding is the whole close of a read-only archive.
        zip_discard(m_archive);
        m_archive = nullptr;
    }
}

std::vector<ZipEntry> ZipArchive::entries() const {
    std::vector<ZipEntry> result;
    if (m_archive == nullptr) {
        return result;
    }
    const zip_int64_t count = zip_get_num_entries(m_archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        const auto index = static_cast<zip_uint64_t>(i);
        // st.valid tells which fields libzip filled in. A skipped entry leaves a gap: if entry 1
        // of three is unreadable, the result holds the indexes 0 and 2, so use ZipEntry::index and
        // not the position in the list.
        if (zip_stat_index(m_archive, index, 0, &st) != 0 || (st.valid & ZIP_STAT_NAME) == 0 ||
            (st.valid & ZIP_STAT_SIZE) == 0 || st.name == nullptr) {
            continue;
        }
        result.push_back({index, st.name, st.size});
    }
    return result;
}

int ZipArchive::stream(const ZipEntry& entry, std::uint64_t maxBytes,
                       const std::function<bool(std::string_view chunk)>& sink) const {
    if (m_archive == nullptr) {
        return ZIP_ER_INVAL;
    }
    if (entry.size > maxBytes) {
        return kTooLarge;
    }
    ZipFile file(zip_fopen_index(m_archive, entry.index, 0));
    if (!file) {
        return lf_archiveError(m_archive);
    }
    const auto buffer = std::make_unique<char[]>(kChunkBytes);
    std::uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer.get(), kChunkBytes);
        if (n < 0) {
            const int code = zip_error_code_zip(zip_file_get_error(file.get()));
            return code > 0 ? code : ZIP_ER_READ;
        }
        if (n == 0) {
            return 0;
        }
        // Counted before the sink is called, so the chunk that crosses the limit is not handed
        // over, though earlier ones were. With maxBytes 600000 and chunks of 524288 and 100000
        // bytes, the sink gets the first and the second returns kTooLarge.
        total += static_cast<std::uint64_t>(n);
        // The stated size is not trusted: a damaged or hostile entry may inflate to more.
        if (total > maxBytes) {
            return kTooLarge;
        }
        if (!sink(std::string_view(buffer.get(), static_cast<std::size_t>(n)))) {
            return kSinkRefused;
        }
    }
}

int ZipArchive::readWhole(const ZipEntry& entry, std::uint64_t maxBytes, std::string& content) const {
    content.clear();
    // Reserving only within the limit keeps an oversized stated size from causing a huge
    // allocation; stream() then refuses the entry. A failure midway leaves the part read so far in
    // content.
    if (entry.size <= maxBytes) {
        content.reserve(static_cast<std::size_t>(entry.size));
    }
    return stream(entry, maxBytes, [&content](std::string_view chunk) {
        content.append(chunk);
        return true;
    });
}

}  // namespace orv
