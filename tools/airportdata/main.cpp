// velmora_airportdata: writes made-up airport data as the program's sources would offer it.
//   velmora_airportdata DESCRIPTION FOLDER      FOLDER/airports_p3d.xml and FOLDER/P3D/archive/stock/*.xml
//   velmora_airportdata --synthetic-list COUNT FILE [SEED]   an airport list of COUNT made-up airports
#include <charconv>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

#include "airportdata/generator.h"

namespace {

constexpr const char* kUsage = R"(usage: velmora_airportdata DESCRIPTION FOLDER
       velmora_airportdata --synthetic-list COUNT FILE [SEED]
)";

// Takes the text only if all of it is an unsigned number: "-5", "10x" and an empty text fail.
bool lf_parse(std::string_view text, std::size_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size();
}

// Returns the exit code: 2 for a wrong call, 1 for a file that cannot be read or written or a
// description with errors, 0 for success.
int lf_run(int argc, char** argv) {
    if (argc >= 4 && std::string_view(argv[1]) == "--synthetic-list") {
        std::size_t count = 0;
        std::size_t seed = 1;
        if (!lf_parse(argv[2], count) || (argc >= 5 && !lf_parse(argv[4], seed))) {
            std::cerr << kUsage;
            return 2;
        }
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        out << orv::airportdata::writeAirportListXml(
            orv::airportdata::syntheticAirports(count, static_cast<std::uint32_t>(seed)));
        out.close();
        // The stream is tested after closing, so errors of the last flush count as well.
        return out ? 0 : 1;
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
    const orv::airportdata::ParsedSite parsed = orv::airportdata::parseSiteDescription(text.str());
    for (const std::string& error : parsed.errors) {
        std::cerr << argv[1] << ": " << error << '\n';
    }
    // All errors are printed first, then the run ends before anything is written: a description
    // with one bad line produces no files.
    if (!parsed.errors.empty()) {
        return 1;
    }
    orv::airportdata::writeSite(parsed.site, argv[2]);
    std::cout << parsed.site.airports.size() << " airports, " << parsed.site.archived.size()
              << " archived airport files: " << argv[2] << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Exceptions, such as the one from writeSite for a file it cannot write, end here as a message
    // and exit code 1.
    try {
        return lf_run(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "velmora_airportdata: " << e.what() << '\n';
        return 1;
    }
}
