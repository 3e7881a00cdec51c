/*
 * Gathers livery folders from two .cfg files and from the add-on.xml of each active package. Both
 * .cfg files go through one section rule, which holds back a section's lines until its end, when
 * it is known whether the section is active, and then hands them to the file's own path rule.
 * Package paths lead on to an add-on.xml, while simobjects.cfg names folders directly. Results are
 * appended to the caller's vector in the order found, with duplicates kept.
 */
#include "liveries/addon_discovery.h"

#include <initializer_list>
#include <optional>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "core/installation.h"
#include "core/log.h"
#include "core/log_safe_text.h"
#include "core/settings.h"
#include "core/sim_config_lines.h"
#include "core/text.h"
#include "core/text_file.h"
#include "core/windows_paths.h"
#include "liveries/aircraft_cfg.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

using Words = std::initializer_list<std::string_view>;

// Closing a section of either .cfg file: a section with an active line hands every kept line to the path
// rule, in order.
template <class PathRule>
void lf_closeSection(CfgSectionState& state, PathRule pathRule) {
    // The line that makes a section active may come after its path line, so the whole section is
    // judged before any line reaches the path rule.
    bool active = false;
    for (const std::string& line : state.kept) {
        gf_isActiveLine(active, line);
    }
    if (active) {
        for (const std::string& line : state.kept) {
            pathRule(line);
        }
    }
    // Lines of an inactive section must go as well, or they would be judged together with the next
    // section.
    state.kept.clear();
}

// The section rule of both .cfg files for one line: a header line starts a section (the header itself is
// not kept), the other lines of a section are kept unless they hold a dropped word.
template <class PathRule>
void lf_sectionRuleLine(CfgSectionState& state, std::string_view line, Words headers, Words dropped,
                        PathRule pathRule) {
    // At the first header nothing has been kept yet, so closing has no effect. Lines before that
    // header are ignored because inSection is still false.
    if (gf_containsAnyOf(line, headers)) {
        lf_closeSection(state, pathRule);
        state.inSection = true;
    } else if (state.inSection && !gf_containsAnyOf(line, dropped)) {
        state.kept.emplace_back(line);
    }
}

// The text after the first "=" of a line; none without one.
std::optional<std::string_view> lf_afterEquals(std::string_view line) {
    // Only the first "=" separates, so a path may contain more of them: "Path=C:\A=B" gives
    // "C:\A=B".
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    return line.substr(equals + 1);
}

// The lines of a configuration file that was found; only a regular file is opened. False, with
// "<path> not found!" logged, when there is no such file or it cannot be read.
bool lf_readConfigLines(const fs::path& found, const fs::path& shown, std::vector<std::string>& lines) {
    // With the error code a failed check counts as "not a regular file" instead of throwing. A
    // folder of that name is reported as not found too.
    std::error_code ec;
    if (found.empty() || !fs::is_regular_file(found, ec)) {
        gf_writeLogString(shown.string() + " not found!");
        return false;
    }
    lines.reserve(lf_lineReserve(fs::file_size(found), 256));
    if (!gf_readExtTextFileToStringVector(found, lines)) {
        gf_writeLogString(shown.string() + " not found!");
        return false;
    }
    return true;
}

// The file at the path as Windows finds it; empty when it is missing or, logged, cannot be checked.
fs::path lf_foundConfigFile(const fs::path& path) {
    // A missing file carries no error and is not logged here; callers need only test for an empty
    // path.
    const FoundEntry entry = gf_lookUpEntry(path);
    if (entry.error) {
        gf_writeLogString(gf_uncheckedEntryLine(path.string(), entry.error));
    }
    return entry.found;
}

void lf_exploreAddOnXml(const std::string& packageFolder, std::vector<std::string>& folders) {
    const fs::path path = gf_localPath(gf_joinWindowsPath(packageFolder, "add-on.xml"));
    const fs::path found = lf_foundConfigFile(path);
    // A package without an add-on.xml adds nothing, and the remaining packages are still explored.
    if (found.empty()) {
        return;
    }
    gf_writeLogString(fmt::format("   exploring {}", found.string()));
    std::vector<std::string> lines;
    if (lf_readConfigLines(found, found, lines)) {
        lf_addOnXmlFolders(lines, folders);
    }
}

}  // namespace

fs::path lf_addOnsCfgPath() {
    return gf_appDataFolder() / "Lockheed Martin" / ("Prepar3D v" + gf_p3dMajorVersion()) / "add-ons.cfg";
}

fs::path lf_simObjectsCfgPath() {
    return gf_localPath("C:\\ProgramData\\Lockheed Martin\\Prepar3D v" + gf_p3dMajorVersion() +
                        "\\simobjects.cfg");
}

void lf_addOnsCfgLine(CfgSectionState& state, std::string_view line, std::vector<std::string>& packages) {
    lf_sectionRuleLine(state, line, {"Package", "PACKAGE"}, {"Required", "REQUIRED"},
                       [&packages](std::string_view kept) { lf_addPackagePath(kept, packages); });
}

void lf_addPackagePath(std::string_view line, std::vector<std::string>& packages) {
    if (!gf_containsAnyOf(line, {"Path", "PATH", "path"})) {
        return;
    }
    // A line with "Path" but no "=" is passed over. The log shows the text before trimming.
    if (const std::optional<std::string_view> value = lf_afterEquals(line)) {
        gf_writeLogString(fmt::format("path found:{}", gf_logFileText(*value)));
        packages.push_back(gf_trim(*value));
    }
}

std::vector<std::string> lf_packageFolders(const std::vector<std::string>& lines) {
    std::vector<std::string> packages;
    CfgSectionState state;
    for (const std::string& line : lines) {
        lf_addOnsCfgLine(state, line, packages);
    }
    // Sections are otherwise closed by the next header, and none follows the last one; without
    // this call its package would be lost.
    if (state.inSection) {
        lf_closeSection(state, [&packages](std::string_view kept) { lf_addPackagePath(kept, packages); });
    }
    return packages;
}

void lf_addOnXmlLine(bool& pending, std::string_view line, std::vector<std::string>& folders) {
    // The waiting state is tested before the keyword because a path line may itself hold
    // "SimObjects": after a SimObjects line, "<Path>SimObjects\AI</Path>" is read as the path and
    // does not start another wait. The wait ends after this one line, even when it yields no path.
    if (pending) {
        pending = false;
        const std::string path = gf_pathFromXmlLine(line);
        // Packages whose path contains one of these two names are left out on purpose.
        if (!path.empty() && !gf_containsAnyOf(path, {"Lights Reborn", "Aerosoft Geneva Professional"})) {
            gf_writeLogString(fmt::format("      Simobjects found:{}", gf_logFileText(path)));
            folders.push_back(path);
        }
    } else if (gf_containsAnyOf(line, {"SimObjects", "SIMOBJECTS", "Simobjects", "simobjects"})) {
        pending = true;
    }
}

void lf_addOnXmlFolders(const std::vector<std::string>& lines, std::vector<std::string>& folders) {
    // Local to one file, so a SimObjects line at the end of one add-on.xml cannot claim the first
    // line of the next.
    bool pending = false;
    for (const std::string& line : lines) {
        lf_addOnXmlLine(pending, line, folders);
    }
}

// A title is free text and could contain "Path"; dropping it keeps it from being taken for a path
// line.
void lf_simObjectsCfgLine(CfgSectionState& state, std::string_view line, std::vector<std::string>& folders) {
    lf_sectionRuleLine(state, line, {"Entry", "ENTRY"}, {"Title", "Required"},
                       [&folders](std::string_view kept) { lf_addSimObjectsPath(kept, folders); });
}

void lf_addSimObjectsPath(std::string_view line, std::vector<std::string>& folders) {
    if (!gf_containsAnyOf(line, {"Path", "PATH", "path"})) {
        return;
    }
    const std::optional<std::string_view> value = lf_afterEquals(line);
    // "Path=D:\Traffic" is appended as D:\Traffic, while "Path=SimObjects\MyAI" is placed below
    // the simulator folder further down.
    if (line.find("SimObjects") == std::string_view::npos) {
        if (value) {
            folders.push_back(gf_trim(*value));
        }
        return;
    }
    // Reached only by lines with "SimObjects", so a folder such as D:\Boats has already been
    // accepted above.
    if (gf_containsAnyOf(line, {"Airplanes", "Avatars", "Rotorcraft", "GroundVehicles", "Boats", "Animals",
                                "Misc", "Submersible", "Weapons", "Countermeasures"})) {
        return;  // the simulator's own object folders
    }
    if (value) {
        folders.push_back(gf_joinWindowsPath(SIM_INSTALL_PATH.value(), gf_trim(*value)));
    }
}

void lf_simObjectsFolders(const std::vector<std::string>& lines, std::vector<std::string>& folders) {
    CfgSectionState state;
    for (const std::string& line : lines) {
        lf_simObjectsCfgLine(state, line, folders);
    }
    // As in lf_packageFolders, the end of the file has to close the last section.
    if (state.inSection) {
        lf_closeSection(state, [&folders](std::string_view kept) { lf_addSimObjectsPath(kept, folders); });
    }
}

void lf_readAddOnsCfg(std::vector<std::string>& folders) {
    const fs::path path = lf_addOnsCfgPath();
    // Looked up here rather than through lf_foundConfigFile, so that the "Reading" line comes
    // before any error in the log.
    const FoundEntry entry = gf_lookUpEntry(path);
    const fs::path& found = entry.found;
    const fs::path& shown = found.empty() ? path : found;
    gf_writeLogString(fmt::format("\nReading {} for AI add-on packages...", shown.string()));
    // The vector may already hold folders from elsewhere, so the log reports the difference:
    // growing from 3 to 5 counts as 2.
    const std::size_t before = folders.size();
    std::vector<std::string> lines;
    // A missing add-ons.cfg, or one that cannot be checked, only costs its packages: simobjects.cfg may
    // still name folders.
    if (entry.error) {
        // Tested first so that the log gives the reason; lf_readConfigLines would report an empty
        // path merely as not found.
        gf_writeLogString(gf_uncheckedEntryLine(path.string(), entry.error));
    } else if (lf_readConfigLines(found, shown, lines)) {
        for (const std::string& package : lf_packageFolders(lines)) {
            lf_exploreAddOnXml(package, folders);
        }
    }
    const std::size_t gained = folders.size() - before;
    gf_writeLogString(fmt::format("{} AI add-on package{} found", gained, gained == 1 ? "" : "s"));
}

void lf_readSimObjectsCfg(std::vector<std::string>& folders) {
    const fs::path path = lf_simObjectsCfgPath();
    const fs::path found = lf_foundConfigFile(path);
    if (found.empty()) {
        return;
    }
    gf_writeLogString(fmt::format("\nReading {} for AI add-on packages...", found.string()));
    const std::size_t before = folders.size();
    std::vector<std::string> lines;
    if (lf_readConfigLines(found, found, lines)) {
        lf_simObjectsFolders(lines, folders);
    }
    gf_writeLogString(fmt::format("{} AI add-on packages found", folders.size() - before));
}

}  // namespace orv
