#pragma once
// Saving XML documents safely.
#include <filesystem>

#include <pugixml.hpp>

namespace orv {

// Loads a document with the library's default options; false (and an empty document) when the path is not a
// readable, well-formed regular file. A folder at the path is refused before the library sees it.
bool gf_loadXmlFile(pugi::xml_document& doc, const std::filesystem::path& path);

// Saves with the library's default format (declaration, tab indentation, UTF-8) through a temporary
// file renamed over the target once it is on the disk, so neither a crash nor a power cut during the save
// leaves a half-written or empty file.
// Returns true only when the file was completely written and closed.
bool gf_saveXmlAtomically(const pugi::xml_document& doc, const std::filesystem::path& path);

// gf_saveXmlAtomically, then logs "\"<path>\" saved" or "could not save to \"<path>\"".
bool gf_reportXmlSave(const pugi::xml_document& doc, const std::filesystem::path& path);

}  // namespace orv
