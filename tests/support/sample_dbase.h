#pragma once
// The sample aircraft data base that the build writes from tools/dbase/sample_description.txt: the document
// as the program unpacks it and the package as the download site offers it.
#include <filesystem>

namespace orv::test {

inline std::filesystem::path sampleDbaseDescription() {
    return VLMR_SAMPLE_DBASE_DESCRIPTION;
}

inline std::filesystem::path sampleDbaseXml() {
    return std::filesystem::path(VLMR_SAMPLE_DBASE_DIR) / "dbase.xml";
}

inline std::filesystem::path sampleDbaseZip() {
    return std::filesystem::path(VLMR_SAMPLE_DBASE_DIR) / "dbase.zip";
}

// The sample airport list that the build writes from tools/airportdata/sample_description.txt.
inline std::filesystem::path sampleAirportList() {
    return std::filesystem::path(VLMR_SAMPLE_AIRPORTS_DIR) / "airports_p3d.xml";
}

}  // namespace orv::test
