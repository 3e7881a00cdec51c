/*
 * Turns a line-by-line description of liveries and their registrations into an XML document and a
 * package holding it. Parsing appends to one RegcodesDescription in line order, and a "many" line
 * depends on that order, because it numbers its liveries from those already there and avoids their
 * registrations. Registrations stay in clear text until writeRegcodesXml scrambles them, while a
 * "stored" text passes through unchanged.
 */
#include "dbase/regcodes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <exception>
#include <random>
#include <stdexcept>
#include <unordered_set>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "dbase/generator.h"
#include "liveries/scrambled_codes.h"

namespace orv::dbase {

namespace {

// The result is a view into the caller's text. Cutting "\r" lets files with CRLF line ends parse
// like the others.
std::string_view lf_trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Keeps empty pieces: "a,,b" gives three, and an empty text gives one. The "<=" matters for a
// trailing separator: for "a," start reaches 2, the size, and the last empty piece is still added.
std::vector<std::string> lf_split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        pieces.emplace_back(lf_trim(text.substr(start, end - start)));
        start = end + 1;
    }
    return pieces;
}

// Runs of spaces give empty pieces, which are dropped here.
std::vector<std::string> lf_words(std::string_view text) {
    std::vector<std::string> words;
    for (std::string& word : lf_split(text, ' ')) {
        if (!word.empty()) {
            words.push_back(std::move(word));
        }
    }
    return words;
}

// The scrambled result is dropped: the call is there so that a throw comes while the line is
// parsed, not later in writeRegcodesXml. The message spells out the limit, so it must change
// together with kRegcodeTableSize.
void lf_checkRegistration(const std::string& registration) {
    if (registration.empty() || registration.size() > kRegcodeTableSize) {
        throw std::invalid_argument(
            fmt::format("registration \"{}\" is not 1 to 24 characters", registration));
    }
    (void)gf_encryptRegcode(registration);
}

std::size_t lf_number(std::string_view text, std::string_view what) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        throw std::invalid_argument(fmt::format("{} is not a number: \"{}\"", what, text));
    }
    return value;
}

// Cuts at the first "=", so a title may hold more of them: "livery D-AIZA,D-AIZB special = A=B"
// gives three words and the title "A=B". The checks throw before anything is appended, so a
// refused line leaves d as it was.
void lf_parseLine(std::string_view line, RegcodesDescription& d) {
    const std::size_t equals = line.find('=');
    const std::vector<std::string> words = lf_words(line.substr(0, equals));
    if (words.empty()) {
        throw std::invalid_argument("no kind");
    }
    const std::string& kind = words.front();
    if (kind == "many") {
        // "many N seed=S": here the "=" belongs to the seed.
        const std::vector<std::string> all = lf_words(line);
        if (all.size() < 2 || all.size() > 3 || (all.size() == 3 && !all[2].starts_with("seed="))) {
            throw std::invalid_argument("many needs a count and may have seed=N");
        }
        const std::size_t seed = all.size() == 3 ? lf_number(std::string_view(all[2]).substr(5), "seed") : 1;
        addRandomRegcodeLiveries(d, lf_number(all[1], "count"), static_cast<std::uint32_t>(seed));
        return;
    }
    if (equals == std::string_view::npos) {
        throw std::invalid_argument(fmt::format("{} needs \"= title\"", kind));
    }
    RegcodeLivery livery;
    livery.title = std::string(lf_trim(line.substr(equals + 1)));
    if (kind == "livery") {
        if (words.size() < 2 || words.size() > 3 || (words.size() == 3 && words[2] != "special")) {
            throw std::invalid_argument("livery needs registrations (or -) and may say special");
        }
        // With "-" regs stays empty and no reg attribute is written. The list must have no spaces,
        // since these split words, and "D-AIZA," is refused for its empty last piece.
        if (words[1] != "-") {
            livery.regs = lf_split(words[1], ',');
            for (const std::string& registration : livery.regs) {
                lf_checkRegistration(registration);
            }
        }
        livery.special = words.size() == 3;
    } else if (kind == "stored") {
        if (words.size() > 3 || (words.size() == 3 && words[2] != "special")) {
            throw std::invalid_argument("stored needs the reg text and may say special");
        }
        // Neither checked nor scrambled. Without a text it is set but empty, which writes reg=""
        // instead of leaving the attribute out. In "stored special = T" the word "special" is the
        // text, not the flag.
        livery.storedReg = words.size() >= 2 ? words[1] : std::string();
        livery.special = words.size() == 3;
    } else {
        throw std::invalid_argument(fmt::format("unknown kind \"{}\"", kind));
    }
    d.liveries.push_back(std::move(livery));
}

// Appends because pugixml may hand over the document in several chunks.
struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

}  // namespace

ParsedRegcodes parseRegcodesDescription(std::string_view text) {
    ParsedRegcodes parsed;
    std::size_t number = 0;
    // Blank and comment lines are counted too, so the number matches the line in the file.
    for (const std::string& rawLine : lf_split(text, '\n')) {
        ++number;
        const std::string_view line = lf_trim(rawLine);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // A bad line costs only itself: its message is kept and parsing goes on with the next.
        try {
            lf_parseLine(line, parsed.description);
        } catch (const std::exception& e) {
            parsed.errors.push_back(fmt::format("line {}: {}", number, e.what()));
        }
    }
    return parsed;
}

void addRandomRegcodeLiveries(RegcodesDescription& d, std::size_t count, std::uint32_t seed) {
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static constexpr std::array<std::string_view, 8> kPrefixes = {"D-",  "G-",  "F-",  "EI-",
                                                                  "PH-", "OE-", "HB-", "N"};
    static constexpr std::array<std::string_view, 6> kAirlines = {"Lufthansa", "Speedbird",  "Kestrel Air",
                                                                  "Nordwind",  "Azul Costa", "Private"};
    static constexpr std::array<std::string_view, 6> kModels = {"A320",       "A321neo", "B737-800",
                                                                "B777-300ER", "E190",    "ATR72"};
    std::mt19937 rng(seed);
    std::unordered_set<std::string> used;
    // Only registrations in regs are reserved; storedReg texts are not looked at.
    for (const RegcodeLivery& livery : d.liveries) {
        used.insert(livery.regs.begin(), livery.regs.end());
    }
    const auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    // Draws again until insert reports a new code. Eight prefixes with four letters give 8 * 26^4
    // = 3,655,808 codes, which bounds how many can be handed out.
    const auto newRegistration = [&] {
        for (;;) {
            std::string registration(kPrefixes[pick(kPrefixes.size())]);
            for (int i = 0; i < 4; ++i) {
                registration += kLetters[pick(kLetters.size())];
            }
            if (used.insert(registration).second) {
                return registration;
            }
        }
    };
    const std::size_t first = d.liveries.size();
    for (std::size_t i = 0; i < count; ++i) {
        RegcodeLivery livery;
        const std::size_t n = first + i;
        // n counts on from the existing liveries. Starting at 0, liveries 49 and 99 get no
        // registration and are never special, while 9, 19, 29, 39 and 59 are special.
        if (n % 50 != 49) {
            const std::size_t regCount = 1 + pick(3);
            for (std::size_t r = 0; r < regCount; ++r) {
                livery.regs.push_back(newRegistration());
            }
            livery.special = n % 10 == 9;
        }
        livery.title =
            fmt::format("{} {} {}", kAirlines[pick(kAirlines.size())], kModels[pick(kModels.size())],
                        livery.regs.empty() ? fmt::format("#{}", n) : livery.regs.front());
        d.liveries.push_back(std::move(livery));
    }
}

std::string writeRegcodesXml(const RegcodesDescription& d) {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("AIG-regcodes");
    for (const RegcodeLivery& livery : d.liveries) {
        pugi::xml_node item = root.append_child("livery");
        item.append_attribute("title") = livery.title.c_str();
        // A stored text wins over regs; with neither, the livery has no reg attribute.
        if (livery.storedReg) {
            item.append_attribute("reg") = livery.storedReg->c_str();
        } else if (!livery.regs.empty()) {
            std::string stored;
            // Each registration is scrambled by itself and the commas between them stay plain, so
            // two registrations give two codes around one comma.
            for (const std::string& registration : livery.regs) {
                if (!stored.empty()) {
                    stored += ',';
                }
                stored += gf_encryptRegcode(registration);
            }
            // pugixml copies the text, so the local string may go out of scope afterwards.
            item.append_attribute("reg") = stored.c_str();
        }
        if (livery.special) {
            item.append_attribute("special") = "1";
        }
    }
    StringWriter writer;
    // With the default format pugixml also puts an XML declaration in front, though none was added
    // to doc.
    doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    return writer.text;
}

void writeRegcodesPackage(const std::string& xml, const std::filesystem::path& zipPath) {
    writePackage(xml, "AIG-regcodes.xml", zipPath);
}

}  // namespace orv::dbase
