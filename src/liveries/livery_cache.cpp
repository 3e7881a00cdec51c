/*
 * Holds the list of scanned liveries and moves it to and from an XML file, so that a later run can
 * read the list instead of scanning. Writing puts out one <liv> per record in list order, and
 * reading appends them in document order without sorting. Both readers empty the shared list first
 * and report an unusable file by an exception, so a normal return means at least one livery is
 * present. Nothing here locks the list.
 */
#include "liveries/livery_cache.h"

#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "core/errors.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/meta_block.h"
#include "core/xml_file.h"

namespace orv {

std::list<LiveryData> g_scannedLiveries;

// Compares cargo as well, which the ordering leaves out: two records that differ only there are
// unequal, yet neither sorts before the other.
bool LiveryData::operator==(const LiveryData& other) const {
    return title == other.title && airl == other.airl && type == other.type && atcid == other.atcid &&
           cargo == other.cargo;
}

// Airline decides first, then type, registration and title. The livery merge relies on this order,
// and records it cannot tell apart stay in the order they arrived.
bool LiveryData::operator<(const LiveryData& other) const {
    return std::tie(airl, type, atcid, title) < std::tie(other.airl, other.type, other.atcid, other.title);
}

namespace {

// As the XML library reads a flag.
bool lf_flag(const char* text) {
    // Only the first character counts: "true" and "1" set the flag, "0" does not. For an empty
    // text that character is the terminator, which the view does not contain, so the flag is
    // false.
    return std::string_view("1tTyY").find(text[0]) != std::string_view::npos;
}

// One record from the attributes of a <liv>, in one pass over them (the first of a name counts): the
// look-up by name would walk the attributes once per field.
void lf_appendRecord(const pugi::xml_node& node) {
    // The record is added before its attributes are read, so even a <liv> without attributes
    // counts as one; a missing attribute leaves its field as created.
    LiveryData& record = g_scannedLiveries.emplace_back();
    // One bit per field. For airl="A" airl="B" the first take(1U) finds the bit clear and sets it,
    // the second finds it set, and the record keeps "A".
    unsigned seen = 0;
    const auto take = [&seen](unsigned bit) {
        const bool first = (seen & bit) == 0;
        seen |= bit;
        return first;
    };
    for (const pugi::xml_attribute attribute : node.attributes()) {
        const std::string_view name = attribute.name();
        if (name == "airl") {
            if (take(1U)) {
                record.airl = attribute.value();
            }
        } else if (name == "type") {
            if (take(2U)) {
                record.type = attribute.value();
            }
        } else if (name == "title") {
            if (take(4U)) {
                record.title = attribute.value();
            }
        } else if (name == "atcid") {
            if (take(8U)) {
                record.atcid = attribute.value();
            }
        } else if (name == "cargo") {
            if (take(16U)) {
                record.cargo = lf_flag(attribute.value());
            }
        }
    }
}

}  // namespace

void lf_writeLiveriesScannedTo(const std::filesystem::path& path) {
    // With nothing scanned, a file from an earlier run stays as it is.
    if (g_scannedLiveries.empty()) {
        return;
    }
    pugi::xml_document doc;
    static_cast<void>(gf_writeMeta(doc));
    pugi::xml_node liveries = doc.append_child("liveries");
    for (const LiveryData& record : g_scannedLiveries) {
        pugi::xml_node liv = liveries.append_child("liv");
        liv.append_attribute("airl").set_value(record.airl.c_str());
        liv.append_attribute("type").set_value(record.type.c_str());
        // Cargo and, below, atcid are written only when set, to be read back as absent attributes
        // otherwise.
        if (record.cargo) {
            liv.append_attribute("cargo").set_value("true");
        }
        liv.append_attribute("title").set_value(record.title.c_str());
        if (!record.atcid.empty()) {
            liv.append_attribute("atcid").set_value(record.atcid.c_str());
        }
    }
    static_cast<void>(gf_reportXmlSave(doc, path));
    gf_writeLogString(fmt::format("{} liveries in {}", g_scannedLiveries.size(), path.string()));
}

void lf_writeLiveriesScanned() {
    lf_writeLiveriesScannedTo(g_liveriesScannedPath);
}

void lf_readLiveriesDocument(const pugi::xml_document& doc, const std::string& pathText) {
    // Needed here too, since this function can be called with a document that is loaded already;
    // records are appended below.
    g_scannedLiveries.clear();
    try {
        // Only the warning shows an incomplete block; the file is read all the same.
        static_cast<void>(gf_readMeta(doc));
    } catch (const pugi::xpath_exception& e) {
        gf_writeLogWarning(e.what());
    }
    const pugi::xml_node liveries = doc.child("liveries");
    if (!liveries) {
        throw UserErrorException(52, fmt::format("{} does not contain a <liveries> section", pathText));
    }
    for (const pugi::xml_node liv : liveries.children("liv")) {
        lf_appendRecord(liv);
    }
    if (g_scannedLiveries.empty()) {
        throw UserErrorException(533, pathText + " does not contain liveries");
    }
    gf_writeLogString(
        fmt::format("No scan done, {} liveries read from {}", g_scannedLiveries.size(), pathText));
}

void lf_readLiveriesScannedFrom(const std::filesystem::path& path) {
    // Emptied before loading, so that a file that cannot be read does not leave the previous list
    // in place.
    g_scannedLiveries.clear();
    pugi::xml_document doc;
    if (!gf_loadXmlFile(doc, path)) {
        throw UserErrorException(51, fmt::format("File {} not found", path.string()));
    }
    lf_readLiveriesDocument(doc, path.string());
}

void lf_readLiveriesScanned() {
    lf_readLiveriesScannedFrom(g_liveriesScannedPath);
}

}  // namespace orv
