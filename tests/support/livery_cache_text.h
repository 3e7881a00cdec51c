#pragma once
// The text of a livery cache file (output/LiveriesScanned.xml) as the program writes it: the XML declaration,
// the meta block of the current format (unless left out) and the given body, a <liveries> element.
#include <string>
#include <string_view>

namespace orv::test {

inline std::string liveryCacheText(std::string_view body, bool meta = true) {
    std::string text = "<?xml version=\"1.0\"?>\n";
    if (meta) {
        text +=
            "<meta>\n"
            "\t<info name=\"author\" value=\"Velmora_P3D\" />\n"
            "\t<info name=\"version\" value=\"1.0.0\" />\n"
            "\t<info name=\"date\" value=\"Jan 1, 2025\" />\n"
            "</meta>\n";
    }
    text += body;
    return text;
}

}  // namespace orv::test
