// velmora_dbase: writes a made-up aircraft data base as the download site would offer it.
//   velmora_dbase DESCRIPTION FOLDER                       from a description (see generator.h)
//   velmora_dbase --synthetic TYPES REGISTRATIONS FOLDER [SEED]   a large one for measurements
// Both write FOLDER/dbase.xml (the document) and FOLDER/dbase.zip (the package holding it).
#include <charconv>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "dbase/generator.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage = R"(usage: velmora_dbase DESCRIPTION FOLDER
       velmora_dbase --synthetic TYPES REGISTRATIONS FOLDER [SEED]
writes FOLDER/dbase.xml and FOLDER/dbase.zip
)";

// True only when the whole text is a decimal number that fits: from_chars takes no leading space
// or sign for an unsigned type and reports overflow, and the end check refuses a tail, as in
// "12x". There value already holds 12, so callers must drop it on false.
bool lf_parse(std::string_view text, std::size_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// Returns the exit code. The document goes out first, so when writeDbasePackage throws, the new
// dbase.xml is already in the folder.
int lf_write(const orv::dbase::Description& description, const fs::path& folder) {
    fs::create_directories(folder);
    const std::string xml = orv::dbase::writeDbaseXml(description);
    std::ofstream out(folder / "dbase.xml", std::ios::binary | std::ios::trunc);
    out << xml;
    // Closing flushes the buffered text, so the test below also sees a write that fails only at
    // the end.
    out.close();
    if (!out) {
        std::cerr << "cannot write " << (folder / "dbase.xml").string() << '\n';
        return 1;
    }
    orv::dbase::writeDbasePackage(xml, folder / "dbase.zip");
    std::cout << description.types.size() << " types, " << description.registrations.size()
              << " registrations: " << (folder / "dbase.zip").string() << '\n';
    return 0;
}

int lf_run(int argc, char** argv) {
    // argc counts the program name, so 5 is the flag and its three values; a sixth is the seed,
    // which is 1 otherwise.
    if (argc >= 5 && std::string_view(argv[1]) == "--synthetic") {
        std::size_t types = 0;
        std::size_t registrations = 0;
        std::size_t seed = 1;
        if (!lf_parse(argv[2], types) || !lf_parse(argv[3], registrations) ||
            (argc >= 6 && !lf_parse(argv[5], seed))) {
            std::cerr << kUsage;
            return 2;
        }
        return lf_write(
            orv::dbase::syntheticDescription(types, registrations, static_cast<std::uint32_t>(seed)),
            argv[4]);
    }
    if (argc != 3) {
        std::cerr << kUsage;
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const orv::dbase::ParsedDescription parsed = orv::dbase::parseDescription(text.str());
    // Each bad line is reported before giving up, and a single one is enough to leave the folder
    // untouched.
    for (const std::string& error : parsed.errors) {
        std::cerr << argv[1] << ": " << error << '\n';
    }
    if (!parsed.errors.empty()) {
        return 1;
    }
    return lf_write(parsed.description, argv[2]);
}

}  // namespace

// Exit codes: 0 when both files are written, 1 for unreadable input, bad lines or an exception, 2
// for wrong arguments.
int main(int argc, char** argv) {
    try {
        return lf_run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "velmora_dbase: " << e.what() << '\n';
        return 1;
    }
}
