#include "core/xml_file.h"

#include <system_error>

#include <fmt/format.h>

#include "core/atomic_file.h"
#include "core/log.h"

namespace orv {

bool gf_loadXmlFile(pugi::xml_document& doc, const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec) && doc.load_file(path.c_str())) {
        return true;
    }
    doc.reset();
    return false;
}

bool gf_saveXmlAtomically(const pugi::xml_document& doc, const std::filesystem::path& path) {
    // Every XML file the program writes is a saved one: the settings, learned files, the livery cache,
    // generated airport files.
    AtomicFile out(path, ".tmp", FileFlush::toDisk);
    if (!out.open()) {
        return false;
    }
    pugi::xml_writer_file writer(out.file());
    doc.save(writer);
    return out.commit();
}

bool gf_reportXmlSave(const pugi::xml_document& doc, const std::filesystem::path& path) {
    const bool saved = gf_saveXmlAtomically(doc, path);
    if (saved) {
        gf_writeLogString(fmt::format("\"{}\" saved", path.string()));
    } else {
        gf_writeLogString(fmt::format("could not save to \"{}\"", path.string()));
    }
    return saved;
}

}  // namespace orv
