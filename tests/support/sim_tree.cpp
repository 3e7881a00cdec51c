#include "support/sim_tree.h"

#include <fmt/format.h>

#include <stdexcept>

#include "core/installation.h"
#include "platform/system/code_pages.h"
#include "support/temp_dir.h"

namespace orv::test {

namespace fs = std::filesystem;

namespace {

// Each UTF-16 unit is split on its own, so a surrogate pair keeps its unit order and only the two
// bytes within a unit swap. U+00E9 gives E9 00 in little-endian and 00 E9 in big-endian order.
void lf_appendUtf16(std::string& bytes, std::string_view utf8, bool littleEndian) {
    for (const char16_t unit : gf_utf8ToUtf16(utf8)) {
        const auto high = static_cast<char>(unit >> 8U);
        const auto low = static_cast<char>(unit & 0xFFU);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
}

void lf_writeBytes(const fs::path& path, const std::string& bytes) {
    // Opening a file for writing makes no folders, so they have to exist before writeFile runs;
    // folders already there are left alone.
    fs::create_directories(path.parent_path());
    writeFile(path, bytes);
}

// An empty name stands for the bare folder: "model" with "" stays "model", while "texture" with
// "1" gives "texture.1".
std::string lf_named(const std::string& kind, const std::string& name) {
    return name.empty() ? kind : kind + "." + name;
}

}  // namespace

std::string encodedText(const std::vector<std::string>& lines, TextForm form, LineEnd end) {
    const std::string_view lineEnd = end == LineEnd::crlf ? "\r\n" : "\n";
    std::string bytes;
    switch (form) {
        case TextForm::utf8Mark:
            bytes = "\xEF\xBB\xBF";
            break;
        case TextForm::utf16Le:
            bytes = "\xFF\xFE";
            break;
        case TextForm::utf16Be:
            bytes = "\xFE\xFF";
            break;
        // utf8 and ansi files start with their first line at once, so a reader has to tell these
        // two apart by their content.
        default:
            break;
    }
    for (const std::string& line : lines) {
        // The line end is joined on before the conversion, so in UTF-16 it takes two bytes per
        // character as well: LF becomes 0A 00 in little-endian order.
        const std::string text = line + std::string(lineEnd);
        if (form == TextForm::utf16Le || form == TextForm::utf16Be) {
            lf_appendUtf16(bytes, text, form == TextForm::utf16Le);
        } else if (form == TextForm::ansi) {
            const platform::AnsiConversion ansi = platform::utf8ToAnsi(text);
            // A character without an ANSI form stops the test here instead of ending up in the
            // file as something else.
            if (ansi.error != 0) {
                throw std::invalid_argument("no Windows-1252 form of " + line);
            }
            bytes += ansi.text;
        } else {
            bytes += text;
        }
    }
    return bytes;
}

void writeTextFile(const fs::path& path, const std::vector<std::string>& lines, TextForm form, LineEnd end) {
    // The bytes are complete before the disk is touched, so a line that cannot be encoded throws
    // without leaving a folder or file behind.
    lf_writeBytes(path, encodedText(lines, form, end));
}

std::vector<std::string> aircraftCfgLines(std::string_view atcModel, const std::vector<Fltsim>& sections) {
    std::vector<std::string> lines = {"[General]"};
    if (!atcModel.empty()) {
        lines.push_back(fmt::format("atc_model={}", atcModel));
    }
    lines.emplace_back("");
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const Fltsim& s = sections[i];
        lines.push_back(fmt::format("[fltsim.{}]", i));
        // Skipping empty values lets a test tell a missing key from a present one: an empty atcId
        // gives no atc_id line at all rather than "atc_id=".
        const auto key = [&lines](std::string_view name, const std::string& value) {
            if (!value.empty()) {
                lines.push_back(fmt::format("{}={}", name, value));
            }
        };
        key("title", s.title);
        key("sim", s.sim);
        key("model", s.model);
        key("texture", s.texture);
        key("atc_parking_codes", s.parkingCodes);
        key("atc_parking_types", s.parkingTypes);
        key("atc_id", s.atcId);
        // These lines come after the regular keys but before the blank line, so they still belong
        // to this section. An extra "title=..." is therefore the second title of its section.
        lines.insert(lines.end(), s.extraLines.begin(), s.extraLines.end());
        lines.emplace_back("");
    }
    return lines;
}

// Sections may share names, since existing folders are kept and the .air file is simply written
// again. With the default values a section gets "model", "texture.1" and "plane.air"; an empty sim
// gives no .air file.
void writeSectionFiles(const fs::path& folder, const Fltsim& section) {
    fs::create_directories(folder / lf_named("model", section.model));
    fs::create_directories(folder / lf_named("texture", section.texture));
    if (!section.sim.empty()) {
        writeFile(folder / (section.sim + ".air"), "flight model");
    }
}

void writeAircraft(const fs::path& folder, std::string_view atcModel, const std::vector<Fltsim>& sections,
                   TextForm form, LineEnd end, const std::string& fileName) {
    writeTextFile(folder / fileName, aircraftCfgLines(atcModel, sections), form, end);
    for (const Fltsim& section : sections) {
        // A section with makeFiles off keeps its lines in the configuration file, which is how a
        // livery comes to name a texture folder that does not exist.
        if (section.makeFiles) {
            writeSectionFiles(folder, section);
        }
    }
}

// Adds names of the letter d until the text has the wanted length, each name costing one more
// character for its separator. A parent that is already that long or longer comes back unchanged,
// and one exactly a character short throws, because a separator alone is no name.
fs::path pathOfLength(const fs::path& parent, std::size_t length) {
    fs::path path = parent;
    while (path.string().size() < length) {
        const std::size_t room = length - path.string().size() - 1;  // the separator comes first
        if (room == 0) {
            throw std::invalid_argument("no room for a name");
        }
        // Names of at most 50 characters, none shorter than 2 so that the last always fits.
        std::size_t name = std::min<std::size_t>(room, 50);
        // With 51 or 52 characters of room, a full name of 50 would leave 1 or 2, too few for a
        // separator and a name of 2. Taking room - 3 leaves exactly those 3: room 51 gives a name
        // of 48, then a separator and a last name of 2.
        if (room > 50 && room - 50 < 3) {
            name = room - 3;
        }
        path /= std::string(name, 'd');
    }
    return path;
}

fs::path windowsPathOfLength(const fs::path& parent, const std::string& windowsParent, std::size_t length) {
    // The same names below the Windows text taken as a path: a separator is one character either way.
    const fs::path windows(windowsParent);
    // The length is measured on the Windows text, but only the names added below it are carried
    // over to `parent`, so the length of the real folder on this machine plays no part.
    return parent / pathOfLength(windows, length).lexically_relative(windows);
}

// The data the installation's cases are built around. D-ABKA, G-EUUA, PH-BXA and N601FE come back
// as atc_id values, A32N as the atc_model of "A320 Mix", while XYZ, RFO, ABC and ZZ99 are used
// there precisely without an entry here. A new line can therefore turn a case meant to fail into a
// good one. The raw string opens with a line break, so its first line is empty.
const char* const kStandInDbase = R"(
type B738 large 35.8
type A320 large 35.8
type A20N large 35.8
type B744 heavy 64.4 cargo
type C172 light 11.0
airline DLH BAW KLM KLC ZZZ PVT FDX
cargo-operator FDX
fix A32N A20N
reg D-ABKA DLH B738
reg G-EUUA BAW A320
reg PH-BXA KLM B738 opr=KLC
reg N601FE FDX B744 cargo
reg N4XY PVT C172
)";

// Must stay letter for letter the title of the "Retired Livery" section in the "B744 Cargo"
// folder.
const char* const kStandInMyRegcodes = "Retired Livery\n";

// The installation, below `root`:
//   Prepar3D v5/                     the simulator (SIM_INSTALL_PATH); drives without a map entry are `root`
//     SimObjects/Airplanes/...       the simulator's own aircraft: never scanned
//     SimObjects/AI_Traffic/...      named by simobjects.cfg relative to the simulator: livery folder 2
//   ProgramData/Lockheed Martin/Prepar3D v5/simobjects.cfg     (C:\ProgramData\...)
//   appdata/Lockheed Martin/Prepar3D v5/add-ons.cfg           (UTF-16 with mark, CR LF)
//   AI Models/PackA/add-on.xml    an active package: SimObjects\Airplanes below it is livery folder 1, a
//                                    relative component path names nothing
//   AI Models/PackB/...           an inactive package, never explored
//   AI Models/Lights/add-on.xml   a component the scan passes over by name
//   Traffic/                        E:\Traffic, livery folder 3: IVAO packages
// Livery folder 1 holds good, refused, repeated and broken sections and files, a backup file, a folder the
// walk must not enter by name, a link back to its own folder, and two deep folders on either side of the
// length bound. Every file of folder 2 is in another encoding.
StandInInstallation writeStandInInstallation(const fs::path& root) {
    StandInInstallation sim{root, root / "Prepar3D v5", root / "appdata"};
    const fs::path packA = root / "AI Models" / "PackA";
    const fs::path folder1 = packA / "SimObjects" / "Airplanes";
    const fs::path folder2 = sim.simFolder / "SimObjects" / "AI_Traffic";
    const fs::path folder3 = root / "Traffic";

    // Type and airline both stand in kStandInDbase, so nothing in the section itself is a reason
    // to pass it over; only its place is. The same goes for the "Inactive" and "Lights" aircraft
    // below.
    writeAircraft(sim.simFolder / "SimObjects" / "Airplanes" / "Stock B738", "B738",
                  {{.title = "Stock B738", .parkingCodes = "DLH"}});

    // Key names and truth values change their letter case from package to package (PATH and Path,
    // TRUE and true), so a reader that compares case would miss some of them.
    writeTextFile(sim.appData / "Lockheed Martin" / "Prepar3D v5" / "add-ons.cfg",
                  {"[Package.0]", "PATH=D:\\AI Models\\PackA", "TITLE=Pack A", "ACTIVE=TRUE",
                   "REQUIRED=FALSE", "", "[Package.1]", "Path=D:\\AI Models\\PackB", "Active=false", "",
                   "[Package.2]", "Path=D:\\AI Models\\Lights", "Active=true"},
                  TextForm::utf16Le, LineEnd::crlf);
    // Category and path go into the XML as they are, without escaping, so they must not contain
    // characters such as & or <.
    const auto addOnXml = [](const std::vector<std::pair<std::string, std::string>>& components) {
        std::vector<std::string> lines = {R"(<?xml version="1.0" encoding="UTF-8"?>)",
                                          R"(<SimBase.Document Type="AddOnXml" version="4,0" id="add-on">)",
                                          "  <AddOn.Name>Pack</AddOn.Name>"};
        for (const auto& [category, path] : components) {
            lines.emplace_back("  <AddOn.Component>");
            lines.push_back(fmt::format("    <Category>{}</Category>", category));
            lines.push_back(fmt::format("    <Path>{}</Path>", path));
            lines.emplace_back("  </AddOn.Component>");
        }
        lines.emplace_back("</SimBase.Document>");
        return lines;
    };
    // Only the first component has both the SimObjects category and an absolute path; the second
    // fails on its path, the third on its category.
    writeTextFile(packA / "add-on.xml",
                  addOnXml({{"SimObjects", "D:\\AI Models\\PackA\\SimObjects\\Airplanes"},
                            {"SimObjects", "SimObjects\\Relative"},
                            {"Scenery", "D:\\AI Models\\PackA\\Scenery"}}),
                  TextForm::utf8Mark, LineEnd::crlf);
    // The package is complete and its folder exists, so Active=false in add-ons.cfg is all that
    // keeps it out.
    writeTextFile(root / "AI Models" / "PackB" / "add-on.xml",
                  addOnXml({{"SimObjects", "D:\\AI Models\\PackB\\SimObjects"}}));
    writeAircraft(root / "AI Models" / "PackB" / "SimObjects" / "Inactive", "B738",
                  {{.title = "Inactive B738", .parkingCodes = "DLH"}});
    // The component path leads to "Lights Reborn", a folder beside the package and not inside it,
    // so the aircraft is reached through the path in the XML and not by walking the package
    // folder.
    writeTextFile(root / "AI Models" / "Lights" / "add-on.xml",
                  addOnXml({{"SimObjects", "D:\\AI Models\\Lights Reborn\\SimObjects"}}));
    writeAircraft(root / "AI Models" / "Lights Reborn" / "SimObjects" / "Lights", "B738",
                  {{.title = "Lights B738", .parkingCodes = "DLH"}});

    // The title of Entry.3 contains the text "Active=True" although the entry is switched off,
    // which catches a reader that searches the text instead of splitting each line into key and
    // value. No folder is made for E:\Old.
    writeTextFile(root / "ProgramData" / "Lockheed Martin" / "Prepar3D v5" / "simobjects.cfg",
                  {"[Entry.0]",
                   "Title=Airplanes",
                   "Path=SimObjects\\Airplanes",
                   "Required=False",
                   "Active=True",
                   "",
                   "[Entry.1]",
                   "Title=AI Traffic",
                   "Path=SimObjects\\AI_Traffic",
                   "Active=True",
                   "",
                   "[Entry.2]",
                   "Title=Traffic",
                   "Path=E:\\Traffic",
                   "Active=true",
                   "",
                   "[Entry.3]",
                   "Title=Old, Active=True",
                   "Path=E:\\Old",
                   "Active=False"},
                  TextForm::utf8, LineEnd::crlf);

    // Livery folder 1.
    writeAircraft(
        folder1 / "B738 DLH", "B738",
        {
            {.title = "DLH B738 D-ABKA",
             .parkingCodes = "DLH, BAW",
             .parkingTypes = "gate_medium",
             .atcId = "D-ABKA"},
            {.title = "KLM B738 PH-BXA", .parkingCodes = "KLMX", .atcId = "PH-BXA"},
            {.title = "BAW B738 without texture",
             .parkingCodes = "BAW",
             .texture = "gone",
             .makeFiles = false},
            {.title = "XYZ B738", .parkingCodes = "XYZ"},
            {.title = "RFO B738", .parkingCodes = "RFO"},
            {.title = "DLH B738 twice", .parkingCodes = "DLH", .extraLines = {"title=DLH B738 again"}},
        },
        TextForm::utf8, LineEnd::lf);
    // The accented letters of the first title are given as UTF-8 bytes and written as UTF-16. The
    // second section has a space before the comma of its parking types, so the parts must be
    // trimmed before they are compared.
    writeAircraft(
        folder1 / "A320 Mix", "A32N",
        {
            {.title = "British Airways A20N G-EUUA \xC3\x89t\xC3\xA9",
             .parkingCodes = "BAW",
             .atcId = "G-EUUA"},
            {.title = "Lufthansa A20N", .parkingCodes = "DLH", .parkingTypes = "GATE_MEDIUM , CARGO"},
        },
        TextForm::utf16Le, LineEnd::crlf);
    // Written by hand because aircraftCfgLines numbers its sections without gaps, and this file
    // has to jump from 0 to 2.
    writeTextFile(folder1 / "Broken" / "aircraft.cfg", {"[General]", "atc_model=B738", "[fltsim.0]",
                                                        "title=Broken 0", "[fltsim.2]", "title=Broken 2"});
    // "NoModel" has no atc_model line, "Unknown" a type that kStandInDbase does not list, and
    // "Empty" a known type but no section. Each has a single thing wrong, so a refusal can be
    // traced to its cause.
    writeAircraft(folder1 / "NoModel", "", {{.title = "No model B738", .parkingCodes = "DLH"}});
    writeAircraft(folder1 / "Unknown", "ZZ99", {{.title = "Unknown type", .parkingCodes = "DLH"}});
    writeAircraft(folder1 / "Empty", "C172", {});
    std::string odd = encodedText({"[General]", "atc_model=C172"}, TextForm::utf16Le, LineEnd::crlf);
    // The text is 56 bytes long: 2 for the mark, 22 and 32 for the two lines with their line ends.
    // One more byte makes 57, which cannot be split into UTF-16 units. encodedText only yields
    // whole units, hence the direct write.
    odd += 'x';
    lf_writeBytes(folder1 / "Odd" / "aircraft.cfg", odd);
    // The content is good and only the file name differs; a test for names that merely begin with
    // "aircraft.cfg" would wrongly take it.
    writeAircraft(folder1 / "Old", "B738", {{.title = "Backup B738", .parkingCodes = "DLH"}}, TextForm::utf8,
                  LineEnd::crlf, "aircraft.cfg.bak");
    // The aircraft lies one level below the folder with the telling name, so the walk has to stop
    // at the parent.
    writeAircraft(folder1 / "my_airport_stuff" / "Tug", "B738",
                  {{.title = "Airport tug", .parkingCodes = "DLH"}});
    // Letter case and the trailing dot: texture=Blue is the folder TEXTURE.BLUE, no model key the folder
    // Model.
    writeTextFile(folder1 / "Case" / "AIRCRAFT.CFG",
                  {"[GENERAL]", "ATC_MODEL = B738", "[FLTSIM.0]", "TITLE = DLH B738 case", "SIM = plane",
                   "TEXTURE = Blue", "ATC_PARKING_CODES = DLH", "// a comment", ""});
    fs::create_directories(folder1 / "Case" / "Model");
    fs::create_directories(folder1 / "Case" / "TEXTURE.BLUE");
    // The section says "plane", so on a file system that respects letter case only a comparison
    // without case finds this file.
    writeFile(folder1 / "Case" / "Plane.AIR", "flight model");
    fs::create_directories(folder1 / "Loop");
    // The target "." is resolved from the link's own folder, so again/again/... leads back to Loop
    // without end. Loop must exist before the link is made, and the call throws where the system
    // refuses links; symlinksAvailable() tells that beforehand.
    fs::create_directory_symlink(".", folder1 / "Loop" / "again");
    // Their length is that of the path as the add-on names it, D:\AI Models\PackA\SimObjects\Airplanes...
    const std::string folder1Text = "D:/AI Models/PackA/SimObjects/Airplanes";
    // The Windows text of the parent has 44 characters. Names of 50, 50, 50, 48 and 2 with their
    // separators add 205 and give 249.
    writeAircraft(windowsPathOfLength(folder1 / "Deep", folder1Text + "/Deep", 249), "B738",
                  {{.title = "DLH B738 deep", .parkingCodes = "DLH"}});
    // Here the parent has 46 characters, and four names of 50 with their separators add 204,
    // giving 250. Renaming "Deep" or "Deeper" only changes the filling, not the total.
    writeAircraft(windowsPathOfLength(folder1 / "Deeper", folder1Text + "/Deeper", 250), "B738",
                  {{.title = "DLH B738 too deep", .parkingCodes = "DLH"}});

    // Livery folder 2: the other encodings.
    writeAircraft(folder2 / "B744 Cargo", "B744",
                  {
                      {.title = "FDX B744 N601FE",
                       .parkingCodes = "FDX",
                       .parkingTypes = "gate_heavy,cargo",
                       .atcId = "N601FE"},
                      {.title = "DLH B738 D-ABKA", .parkingCodes = "DLH"},
                      {.title = "Retired Livery", .parkingCodes = "DLH"},
                      {.title = "Generic B744", .parkingCodes = "ZZZ", .atcId = "N999ZZ"},
                  },
                  TextForm::ansi, LineEnd::crlf, "Aircraft.cfg");
    // Neither section has parking codes. The first carries its registration, N4XY, only inside the
    // title; the second has an atc_id that is not a full registration.
    writeAircraft(folder2 / "C172", "C172",
                  {
                      {.title = "Cessna 172 N4XY Skyhawk"},
                      {.title = "Cessna 172 club", .atcId = "PH-*"},
                  },
                  TextForm::utf16Be, LineEnd::lf, "sim.cfg");

    // Livery folder 3: IVAO packages.
    const fs::path ivao = folder3 / "IVAO_MTL" / "IVAO_B738w";
    // These files have neither atc_model nor atc_parking_codes, so type and airline can only come
    // from folder names, titles such as "B738DLH" and atc_id. The last section puts a value with
    // square brackets before its atc_id: a reader that takes any bracket for a new section loses
    // that key.
    writeAircraft(ivao, "",
                  {
                      {.title = "B738DLH IVAO"},
                      {.title = "B738 KLM IVAO", .atcId = "PH-BXA"},
                      {.title = "Boeing 737 IVAO", .atcId = "D-ABKA"},
                      {.title = "B738_XX IVAO"},
                      {.title = "B738ABC IVAO"},
                      {.title = "B738BAW IVAO", .extraLines = {"description=a [note]", "atc_id=G-EUUA"}},
                  },
                  TextForm::utf8, LineEnd::crlf);
    writeAircraft(folder3 / "IVAO_MTL" / "IVAO_A320", "", {{.title = "A320DLH IVAO"}}, TextForm::utf8,
                  LineEnd::crlf, "sim.cfg");
    writeAircraft(folder3 / "ivao_x-csl" / "A320", "", {{.title = "A320BAW CSL"}});
    return sim;
}

void writeGeneratedLiveries(const fs::path& folder, std::size_t files, std::size_t sectionsPerFile,
                            const std::vector<std::string>& airlines, const std::vector<std::string>& types) {
    std::size_t serial = 0;
    for (std::size_t f = 0; f < files; ++f) {
        // Types change from file to file and airlines from section to section. Both lists must
        // hold at least one entry, as their sizes are divisors.
        const std::string& type = types[f % types.size()];
        std::vector<Fltsim> sections;
        // `serial` runs on across the files, which makes the titles unique. With 4 sections per
        // file, 3 airlines and 2 types, file 1 has types[1] and starts at serial 4, so with
        // airlines[1].
        for (std::size_t s = 0; s < sectionsPerFile; ++s, ++serial) {
            const std::string& airline = airlines[serial % airlines.size()];
            // Section 0 of a file is a heavy cargo one without atc_id; section 1 has GATE_MEDIUM
            // and, at serial 5, the atc_id X-00005. The atc_id values start over after 100000
            // liveries, the titles do not. Each section has its own texture folder, while the
            // model folder is shared.
            sections.push_back(
                {.title = fmt::format("{} {} livery {:06} of a made-up fleet", airline, type, serial),
                 .parkingCodes = airline,
                 .parkingTypes = s % 7 == 0 ? "GATE_HEAVY,CARGO" : "GATE_MEDIUM",
                 .atcId = s % 3 == 0 ? "" : fmt::format("X-{:05}", serial % 100000),
                 .texture = std::to_string(s)});
        }
        // The file number keeps the folders apart when a type comes round again.
        writeAircraft(folder / fmt::format("{} pack {:05}", type, f), type, sections, TextForm::utf8,
                      LineEnd::crlf);
    }
}

}  // namespace orv::test
