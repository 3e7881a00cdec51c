// velmora_regcodes: writes a made-up registration-code file as the download site would offer it.
//   velmora_regcodes DESCRIPTION FOLDER     from a description (see regcodes.h)
// writes FOLDER/AIG-regcodes.xml (the document) and FOLDER/AIG-regcodes.zip (the package holding it).
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "dbase/regcodes.h"

namespace {

namespace fs = std::filesystem;

// Returns 0 on success, 1 when reading, parsing or writing fails, and 2 for a wrong number of
// arguments; exceptions pass through to main.
int lf_run(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: velmora_regcodes DESCRIPTION FOLDER\n"
                     "writes FOLDER/AIG-regcodes.xml and FOLDER/AIG-regcodes.zip\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << '\n';
        return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const orv::dbase::ParsedRegcodes parsed = orv::dbase::parseRegcodesDescription(text.str());
    for (const std::string& error : parsed.errors) {
        std::cerr << argv[1] << ": " << error << '\n';
    }
    // All errors have been printed by now; one of them is enough to end the run before the folder
    // or a file is created.
    if (!parsed.errors.empty()) {
        return 1;
    }
    const fs::path folder = argv[2];
    fs::create_directories(folder);
    // Runs before the stream below truncates an existing file, so a registration that throws here
    // leaves that file as it was.
    const std::string xml = orv::dbase::writeRegcodesXml(parsed.description);
    std::ofstream out(folder / "AIG-regcodes.xml", std::ios::binary | std::ios::trunc);
    out << xml;
    // Closing flushes the buffer, so the check after it also sees a late write error, besides a
    // file that never opened.
    out.close();
    if (!out) {
        std::cerr << "cannot write " << (folder / "AIG-regcodes.xml").string() << '\n';
        return 1;
    }
    orv::dbase::writeRegcodesPackage(xml, folder / "AIG-regcodes.zip");
    std::cout << parsed.description.liveries.size() << " liveries: " << (folder / "AIG-regcodes.zip").string()
              << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return lf_run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "velmora_regcodes: " << e.what() << '\n';
        return 1;
    }
}
