#pragma once
// Writes made-up registration-code files "AIG-regcodes.xml" in the program's stored form (the document and
// the package "AIG-regcodes.zip" that the download site would offer) from a short clear-text description,
// one livery a line:
/*
    # comment lines and blank lines are ignored (a "#" later in a line belongs to it)
    livery D-AIZA,D-AIZB special = Lufthansa Airbus A320 D-AIZA    # registrations, [special], "=", title
    livery D-ABYA = Lufthansa Boeing 747-8                         # one registration, not special
    livery - = A title the livery scan is to leave out             # "-": no registrations
    stored 0123456789abcdefghijklmnopq = Some title                # the reg attribute exactly as written
    many 5000 seed=3                                               # that many made-up liveries
*/
// Registrations are clear codes the scramble takes (upper case, 1 to 24 characters); they are written in
// the stored form, in the order given.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::dbase {

struct RegcodeLivery {
    std::string title;
    std::vector<std::string> regs;  // clear codes
    bool special = false;
    std::optional<std::string> storedReg;  // written as the reg attribute in place of `regs` when set
};

struct RegcodesDescription {
    std::vector<RegcodeLivery> liveries;
};

struct ParsedRegcodes {
    RegcodesDescription description;
    std::vector<std::string> errors;  // "line {}: ..." for each line that was not used
};

[[nodiscard]] ParsedRegcodes parseRegcodesDescription(std::string_view text);

// Appends `count` made-up liveries with one to three registrations each, every tenth special and every
// fiftieth without registrations. The same seed gives the same liveries.
void addRandomRegcodeLiveries(RegcodesDescription& description, std::size_t count, std::uint32_t seed);

// The document: <AIG-regcodes> with one <livery title reg special> per livery. Throws std::invalid_argument
// for a registration the scramble cannot store.
[[nodiscard]] std::string writeRegcodesXml(const RegcodesDescription& description);
// The package "AIG-regcodes.zip" holding the document as "AIG-regcodes.xml".
void writeRegcodesPackage(const std::string& xml, const std::filesystem::path& zipPath);

}  // namespace orv::dbase
