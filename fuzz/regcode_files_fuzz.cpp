// The registration-code files on arbitrary bytes, read as the lines of a user's text file and as the
// downloaded XML document: no crash and no exception, and every entry keeps the rules of its kind (a title,
// no empty registration; in a text file registrations sorted, without repeats and of the lengths allowed).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "liveries/regcode_files.h"

namespace {

void lf_require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool lf_sortedUnique(const std::vector<std::string>& regs) {
    return std::adjacent_find(regs.begin(), regs.end(), std::greater_equal<>()) == regs.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    std::vector<orv::RegcodeEntry> entries;
    static_cast<void>(orv::lf_readRegcodeLines(lines, "fuzz.txt", entries));
    for (const orv::RegcodeEntry& e : entries) {
        lf_require(lf_sortedUnique(e.regs));
        lf_require(!e.regs.empty() || (!e.title.empty() && !e.special));
        for (const std::string& reg : e.regs) {
            lf_require(!reg.empty() && reg.size() <= orv::kRegcodeMaxLength);
            lf_require(e.regs.size() == 1 || reg.size() >= orv::kRegcodeMinLength);
        }
    }

    pugi::xml_document doc;
    if (!doc.load_buffer(data, size)) {
        return 0;
    }
    entries.clear();
    orv::lf_readRegcodeDocument(doc, "fuzz.xml", entries);
    for (const orv::RegcodeEntry& e : entries) {
        lf_require(!e.title.empty());
        for (const std::string& reg : e.regs) {
            lf_require(!reg.empty());
        }
    }
    return 0;
}
