#pragma once
// The registration-code files: the user's clear-text files input/my_regcodes/*.TXT and the downloaded
// "AIG-regcodes.xml", whose registrations are in the stored form. Both readers only append to the list
// they are given and write the log; what the entries mean is the registration-code map's business.
#include <filesystem>
#include <string>
#include <vector>

#include <pugixml.hpp>

namespace orv {

// One line of a text file or one item of the XML file.
struct RegcodeEntry {
    std::string title;              // the livery title exactly as its configuration gives it
    std::vector<std::string> regs;  // clear registrations; none for a title that is not to be used
    bool special = false;           // the livery is chosen only by its registrations

    bool operator==(const RegcodeEntry&) const = default;
};

// Registrations in a list of two or more are 3 to 12 characters; a single one may be up to 12.
inline constexpr std::size_t kRegcodeMinLength = 3;
inline constexpr std::size_t kRegcodeMaxLength = 12;

// Reads every regular file directly in the folder whose extension is ".TXT" in any letter case, in the
// folder's listing order ("Processing regcodes file \"<path>\"" for each), then logs
// "<n> liverie(s) read" with the size of the list. Lines:
//   Title                      a title not to use
//   Title;REG                  a special livery of one aircraft (REG at most 12 characters)
//   Title;REG1,REG2[;flag]     liveries of these aircraft (3 to 12 characters each), special when flag is "#"
// A bad line or registration is logged and skipped. False when one was, or when the folder could not be
// read ("Error in reading regcode file <folder>, what: <text>"); what was read stays in the list.
bool gf_readRegcodeTxtFolder(const std::filesystem::path& folder, std::vector<RegcodeEntry>& entries);

// Reads the <livery> items of the top-level <AIG-regcodes> (attributes title, reg in stored form, special),
// backs the file up to AIG-regcodes0.xml / AIG-regcodes00.xml and logs "<n> liverie(s) read". False only
// when the file cannot be loaded ("Failed to load <path>"). A stored registration the scramble cannot take
// (longer than it allows, or with a character it never writes) costs only itself, with a warning. A failed
// backup throws the file system's error.
bool gf_readRegcodeXml(const std::filesystem::path& path, std::vector<RegcodeEntry>& entries);

// The parts of the readers after the file is open: the lines of one text file, and the items of a loaded
// document (no backup, no count line); `pathText` names the file in messages. False as above.
bool lf_readRegcodeLines(const std::vector<std::string>& lines, const std::string& pathText,
                         std::vector<RegcodeEntry>& entries);
void lf_readRegcodeDocument(const pugi::xml_document& doc, const std::string& pathText,
                            std::vector<RegcodeEntry>& entries);

}  // namespace orv
