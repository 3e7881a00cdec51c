#pragma once
// Stand-in simulator installations written at run time: text files in the encodings and line ends other
// programs write, aircraft folders with their aircraft.cfg and the model, texture and flight-model files it
// names, and one whole installation with add-on packages, IVAO packages and everything the livery scan must
// refuse or pass over.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orv::test {

enum class TextForm { utf8, utf8Mark, utf16Le, utf16Be, ansi };
enum class LineEnd { lf, crlf };

// The bytes of a text file holding the lines (UTF-8 text): the byte-order mark of the form, then each line
// in the form's encoding followed by the line end (ansi: Windows-1252).
std::string encodedText(const std::vector<std::string>& lines, TextForm form, LineEnd end);
// Writes them, making the folders first.
void writeTextFile(const std::filesystem::path& path, const std::vector<std::string>& lines,
                   TextForm form = TextForm::utf8, LineEnd end = LineEnd::lf);

// One [fltsim.N] section. An empty key value writes no line for that key.
struct Fltsim {
    std::string title{};
    std::string parkingCodes{};
    std::string parkingTypes{};
    std::string atcId{};
    std::string model{};
    std::string texture = "1";
    std::string sim = "plane";
    std::vector<std::string> extraLines{};  // written after the keys
    // Make the folders model[.<model>] and texture[.<texture>] and the file <sim>.air beside the file.
    bool makeFiles = true;
};

// The lines of an aircraft.cfg: [General] with atc_model (none when empty), then the sections numbered from
// 0.
std::vector<std::string> aircraftCfgLines(std::string_view atcModel, const std::vector<Fltsim>& sections);
// An aircraft folder: the configuration file and the files its sections ask for.
void writeAircraft(const std::filesystem::path& folder, std::string_view atcModel,
                   const std::vector<Fltsim>& sections, TextForm form = TextForm::utf8,
                   LineEnd end = LineEnd::crlf, const std::string& fileName = "aircraft.cfg");
// The files a section names, below the folder of its configuration file.
void writeSectionFiles(const std::filesystem::path& folder, const Fltsim& section);

// A folder path below `parent` whose text is exactly `length` characters long (ASCII names).
std::filesystem::path pathOfLength(const std::filesystem::path& parent, std::size_t length);
// A folder path below `parent` (a folder of this machine) whose Windows text, `windowsParent` followed by the
// names below `parent`, is exactly `length` characters long.
std::filesystem::path windowsPathOfLength(const std::filesystem::path& parent,
                                          const std::string& windowsParent, std::size_t length);

// The stand-in installation (see sim_tree.cpp): the simulator folder, the user's application-data folder
// (XDG_CONFIG_HOME of the scan) and, below the root, the folders its drive letters name.
struct StandInInstallation {
    std::filesystem::path root;
    std::filesystem::path simFolder;
    std::filesystem::path appData;
};
StandInInstallation writeStandInInstallation(const std::filesystem::path& root);
// The data base and the user's registration-code file the installation's liveries are meant for.
extern const char* const kStandInDbase;
extern const char* const kStandInMyRegcodes;

// `files` aircraft folders below `folder`, each with an aircraft.cfg of `sectionsPerFile` good liveries of
// made-up airlines and the given types; every title is different.
void writeGeneratedLiveries(const std::filesystem::path& folder, std::size_t files,
                            std::size_t sectionsPerFile, const std::vector<std::string>& airlines,
                            const std::vector<std::string>& types);

}  // namespace orv::test
