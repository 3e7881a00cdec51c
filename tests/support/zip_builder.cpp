/*
 * Builds zip archives for tests with libzip, either at a given path or as bytes in memory. The
 * bytes come from the same writer: it writes into a temporary folder, and the file is read back
 * before the folder goes.
 */
#include "support/zip_builder.h"

#include <stdexcept>

#include <zip.h>

#include "platform/system/utf8_path.h"
#include "support/temp_dir.h"

namespace orv::test {

void writeZip(const std::filesystem::path& path, const std::vector<ZipItem>& items) {
    int error = 0;
    zip_t* archive = zip_open(platform::utf8FromPath(path).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        throw std::runtime_error("zip_open failed");
    }
    for (const ZipItem& item : items) {
        if (item.folder) {
            if (zip_dir_add(archive, item.name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
                zip_discard(archive);
                throw std::runtime_error("zip_dir_add failed");
            }
            continue;
        }
        // The buffers stay alive until zip_close, which is when libzip reads them.
        zip_source_t* source = zip_source_buffer(archive, item.content.data(), item.content.size(), 0);
        if (source == nullptr || zip_file_add(archive, item.name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // libzip takes over the source only when zip_file_add succeeds, so after a failed add
            // it still has to be freed here.
            if (source != nullptr) {
                zip_source_free(source);
            }
            zip_discard(archive);
            throw std::runtime_error("zip_file_add failed");
        }
    }
    // A failed zip_close leaves the archive open, so the handle must still be discarded.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("zip_close failed");
    }
}

std::string zipBytes(const std::vector<ZipItem>& items) {
    const TempDir dir;
    const std::filesystem::path path = dir / "built.zip";
    writeZip(path, items);
    return readFile(path);
}

}  // namespace orv::test
