/*
 * Turns the lines of text files and the items of an XML document into RegcodeEntry records. The
 * text side goes from folder to file to line, and each level passes a failure up without stopping,
 * so one bad line makes the result false while the good ones still arrive. The XML side loads the
 * document, decrypts the codes item by item and then backs the file up. An entry without
 * registrations has a meaning of its own, so both sides take care not to make one out of codes
 * that were merely unusable.
 */
#include "liveries/regcode_files.h"

#include <exception>
#include <list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "core/log.h"
#include "core/log_safe_text.h"
#include "core/text.h"
#include "core/text_file.h"
#include "core/windows_paths.h"
#include "core/xml_file.h"
#include "liveries/scrambled_codes.h"
#include "platform/system/utf8_path.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

// Zero takes the plural too: 0 and 2 give "s", 1 gives nothing.
const char* lf_plural(std::size_t count) {
    return count == 1 ? "" : "s";
}

// The code is text from a user's file, so it goes through gf_logFileText before it reaches the
// log.
void lf_logWrongLength(std::string_view code, const std::string& pathText) {
    gf_writeLogWarning(fmt::format("wrong regcode length \"{}\" in {}", gf_logFileText(code), pathText));
}

// One line of a text file; false when the line counts as failed.
bool lf_readRegcodeLine(const std::string& line, const std::string& pathText,
                        std::vector<RegcodeEntry>& entries) {
    if (line.empty()) {
        return true;
    }
    std::vector<std::string> fields = gf_splitSemicolonList(line);
    // A title alone becomes an entry with no registrations. An empty title makes no entry, and the
    // line still counts as good.
    if (fields.size() == 1) {
        if (!fields.front().empty()) {
            entries.push_back({std::move(fields.front()), {}, false});
        }
        return true;
    }
    if (fields.size() != 2 && fields.size() != 3) {
        gf_writeLogWarning(fmt::format("{}: wrong format \"{}\"", pathText, gf_logFileText(line)));
        return false;
    }
    std::list<std::string> pieces = gf_splitCommaToList(fields[1]);
    // No registration came out of the second field. The line is passed over rather than turned
    // into a title not to use.
    if (pieces.empty()) {
        return true;
    }
    // The minimum length does not apply to a single registration: "N1" is accepted here but would
    // be refused as part of a longer list.
    if (pieces.size() == 1) {
        // One registration is special whatever the third field says.
        if (fields[1].size() > kRegcodeMaxLength) {
            lf_logWrongLength(fields[1], pathText);
            return false;
        }
        // A field of only a comma names no registration; an empty code would match every aircraft that
        // reports none.
        if (pieces.front().empty()) {
            return true;
        }
        entries.push_back({std::move(fields[0]), {std::move(pieces.front())}, true});
        return true;
    }
    bool ok = true;
    std::vector<std::string> kept;
    // Each piece is judged alone. "Title;ABC,AB,DEF" gives an entry with ABC and DEF, a warning
    // for AB, and false as the result.
    for (std::string& piece : pieces) {
        if (piece.size() >= kRegcodeMinLength && piece.size() <= kRegcodeMaxLength) {
            kept.push_back(std::move(piece));
        } else {
            lf_logWrongLength(piece, pathText);
            ok = false;
        }
    }
    // Pushing an entry with no codes would mark the title as not to be used, so nothing is added.
    // The result is already false here, since every piece failed.
    if (kept.empty()) {
        gf_writeLogWarning(fmt::format("{} ; regs empty? ", pathText));
        return ok;
    }
    // Any other third field leaves the livery an ordinary one, without a warning.
    const bool special = fields.size() == 3 && fields[2] == "#";
    entries.push_back({std::move(fields[0]), std::move(kept), special});
    return ok;
}

bool lf_readRegcodeTextFile(const fs::path& path, std::vector<RegcodeEntry>& entries) {
    const std::string pathText = path.string();
    gf_writeLogString(fmt::format("Processing regcodes file \"{}\"", pathText));
    const std::optional<std::vector<std::string>> lines = TextFile::read(path);
    return !lines || lf_readRegcodeLines(*lines, pathText, entries);
}

// As the XML library reads a flag.
bool lf_flag(const char* text) {
    // Only the first character counts, so "1", "true" and "Yes" are all true. An empty text gives
    // its closing null character, which is not in the set, and so false.
    return std::string_view("1tTyY").find(text[0]) != std::string_view::npos;
}

}  // namespace

bool lf_readRegcodeLines(const std::vector<std::string>& lines, const std::string& pathText,
                         std::vector<RegcodeEntry>& entries) {
    bool ok = true;
    for (const std::string& line : lines) {
        // The call stands to the left of &&, so that every line is read even after one has failed.
        ok = lf_readRegcodeLine(line, pathText, entries) && ok;
    }
    return ok;
}

bool gf_readRegcodeTxtFolder(const fs::path& folder, std::vector<RegcodeEntry>& entries) {
    try {
        bool ok = true;
        // In the order Windows lists them, so that the same file wins a code on every machine.
        std::vector<ListedEntry> listing;
        std::error_code ec;
        // Thrown so that it reaches the catch below and is logged like any other failure of the
        // folder.
        if (!gf_listFolderInWindowsOrder(folder, listing, ec)) {
            throw fs::filesystem_error("directory_iterator::directory_iterator", folder, ec);
        }
        for (const ListedEntry& listed : listing) {
            const fs::path path = folder / platform::pathFromUtf8(listed.name);
            // This form of is_regular_file throws when the status cannot be read, which ends the
            // reading of the whole folder; the entries gathered so far stay.
            if (fs::is_regular_file(path) &&
                gf_equalsUpperCase(".TXT", platform::utf8FromPath(path.extension()))) {
                ok = lf_readRegcodeTextFile(path, entries) && ok;
            }
        }
        gf_writeLogString(fmt::format("{} liverie{} read", entries.size(), lf_plural(entries.size())));
        return ok;
    } catch (const std::exception& e) {
        gf_writeLogWarning(
            fmt::format("Error in reading regcode file {}, what: {}", folder.string(), e.what()));
        return false;
    }
}

bool gf_readRegcodeXml(const fs::path& path, std::vector<RegcodeEntry>& entries) {
    const std::string pathText = path.string();
    gf_writeLogString("Reading " + pathText);
    pugi::xml_document doc;
    if (!gf_loadXmlFile(doc, path)) {
        gf_writeLogWarning(fmt::format("Failed to load {}", pathText));
        return false;
    }
    lf_readRegcodeDocument(doc, pathText, entries);
    // Only a file that could be loaded gets here, so a broken download does not push out the
    // earlier backups. The entries are already in the list if the backup throws.
    gf_backupTwoGenerations(path);
    gf_writeLogString(fmt::format("{} liverie{} read", entries.size(), lf_plural(entries.size())));
    return true;
}

void lf_readRegcodeDocument(const pugi::xml_document& doc, const std::string& pathText,
                            std::vector<RegcodeEntry>& entries) {
    // A document without the top-level element gives an empty range, and so no entries and no
    // error.
    for (const pugi::xml_node item : doc.child("AIG-regcodes").children("livery")) {
        RegcodeEntry entry;
        entry.title = item.attribute("title").as_string("");
        if (entry.title.empty()) {
            continue;
        }
        // Sorted and freed of repeats in the stored form; the clear codes keep that order.
        bool skipped = false;
        for (const std::string& stored : gf_splitCommaToList(item.attribute("reg").as_string(""))) {
            if (stored.empty()) {
                continue;
            }
            try {
                // Only std::logic_error is taken as a bad code; other exceptions go on to the
                // caller.
                entry.regs.push_back(gf_decryptRegcode(stored));
            } catch (const std::logic_error& e) {
                // A code the scramble cannot take costs only itself, never the start-up.
                gf_writeLogWarning(fmt::format("regcode \"{}\" of \"{}\" in {} skipped: {}",
                                               gf_logFileText(stored), gf_logFileText(entry.title), pathText,
                                               e.what()));
                // Tells an item whose codes failed from one that lists none: the second is kept,
                // as a title not to use.
                skipped = true;
            }
        }
        // An item whose every code was skipped names no title not to use: it is left out whole.
        if (skipped && entry.regs.empty()) {
            continue;
        }
        entry.special = lf_flag(item.attribute("special").as_string(""));
        entries.push_back(std::move(entry));
    }
}

}  // namespace orv
