#include "core/xml_file.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include <fmt/format.h>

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
    namespace fs = std::filesystem;
    fs::path temp = path;
    temp += ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            return false;
        }
        doc.save(out);
        out.flush();
        out.close();
        if (out.fail()) {
            std::error_code ignored;
            fs::remove(temp, ignored);
            return false;
        }
    }
    std::error_code ec;
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return false;
    }
    return true;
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
