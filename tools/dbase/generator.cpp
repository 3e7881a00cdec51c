/*
 * Builds an aircraft database as XML and packs it into a zip archive. Its Description comes from
 * text through parseDescription or is made up by syntheticDescription; both use
 * addRandomRegistrations to fill in registrations, which needs the types and airlines to be there
 * already. writeDbaseXml then sends the lists through XmlBuilder, one section after another, and
 * scrambles type, airline and registration codes only at that point, so the Description holds
 * plain text throughout. The random registrations depend on the seed and on the exact order of
 * draws.
 */
#include "dbase/generator.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <stdexcept>
#include <unordered_set>

#include <fmt/format.h>
#include <zip.h>
#include <pugixml.hpp>

#include "liveries/scrambled_codes.h"

namespace orv::dbase {

namespace {

// 23 codes therefore become three items of 10, 10 and 3.
constexpr std::size_t kCodesPerItem = 10;

// ---- reading the description

std::vector<std::string> lf_words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream stream{std::string(line)};
    std::string word;
    while (stream >> word) {
        words.push_back(word);
    }
    return words;
}

// The carriage return is in the set so that lines with Windows ends leave none in the text. A text
// of blanks only gives an empty string.
std::string lf_trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    const std::size_t last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

// The text after the first word of the line.
std::string lf_rest(std::string_view line) {
    // Keeps the blanks inside the text, which splitting into words would lose: "publisher  Foo
    // Bar,FB" gives "Foo Bar,FB". A line of one word gives an empty string.
    const std::string trimmed = lf_trim(line);
    const std::size_t blank = trimmed.find_first_of(" \t");
    return blank == std::string::npos ? std::string() : lf_trim(std::string_view(trimmed).substr(blank));
}

// Zero is allowed, while negative values, "inf", "nan" and trailing characters are not. The second
// argument only names the value in the message.
double lf_number(std::string_view text, std::string_view what) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value) || value < 0.0) {
        throw std::invalid_argument(fmt::format("{} is not a length: \"{}\"", what, text));
    }
    return value;
}

// from_chars takes no minus for an unsigned type, so "-1" is refused and does not wrap around to a
// huge count.
std::size_t lf_count(std::string_view text, std::string_view what) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) {
        throw std::invalid_argument(fmt::format("{} is not a count: \"{}\"", what, text));
    }
    return value;
}

// Joins the bits of names linked by '+': "large+highperf" gives kLarge | kHighPerf. "light" has no
// bit of its own, so it changes nothing beside another name, and a type is light exactly when its
// bits are 0.
unsigned lf_categories(std::string_view text) {
    static const std::map<std::string, unsigned, std::less<>> kNames = {
        {"light", 0U},     {"buzjet", kBuzjet},     {"large", kLarge},
        {"heavy", kHeavy}, {"highperf", kHighPerf}, {"rotorcraft", kRotorcraft},
    };
    unsigned bits = 0;
    std::size_t start = 0;
    // The comparison includes the end of the text, so "large+" yields an empty last name, which is
    // refused as unknown. Without a further '+', plus is the text size and the next start lies
    // behind it, which ends the loop.
    while (start <= text.size()) {
        const std::size_t plus = std::min(text.find('+', start), text.size());
        const auto it = kNames.find(text.substr(start, plus - start));
        if (it == kNames.end()) {
            throw std::invalid_argument(
                fmt::format("unknown category \"{}\"", text.substr(start, plus - start)));
        }
        bits |= it->second;
        start = plus + 1;
    }
    return bits;
}

// The codes must be ones the scramble takes; the stored forms are made again when the file is written.
void lf_checkType(const std::string& code) {
    (void)gf_encryptTypeCode(code);
}
void lf_checkAirline(const std::string& code) {
    (void)gf_encryptAirline(code);
}
// The length is tested before the scramble is tried, so a registration of the wrong length gets a
// message of its own.
void lf_checkRegistration(const std::string& registration) {
    if (registration.size() < 2 || registration.size() > kRegcodeTableSize) {
        throw std::invalid_argument(
            fmt::format("registration \"{}\" is not 2 to 24 characters", registration));
    }
    (void)gf_encryptRegcode(registration);
}

// A "registrations" line is only noted while reading and carried out once all lines are known.
struct RandomRequest {
    std::size_t count;
    std::uint32_t seed;
};

// Gets the words and also the line itself, because publisher names may contain blanks that matter.
// Values are checked before anything is added to the description, so a line that throws leaves no
// partial entry.
void lf_parseLine(const std::vector<std::string>& words, const std::string& line, Description& d,
                  std::vector<RandomRequest>& randoms) {
    const std::string& kind = words.front();
    const auto needs = [&](std::size_t least) {
        if (words.size() < least) {
            throw std::invalid_argument(fmt::format("{} needs {} words", kind, least));
        }
    };
    if (kind == "type") {
        needs(3);
        TypeEntry type;
        type.code = words[1];
        lf_checkType(type.code);
        type.categories = lf_categories(words[2]);
        // The wingspan may stand only in the fourth word, but cargo may take that place: "type
        // A320 large 35.8", "type A320 large cargo" and "type A320 large - cargo" are all valid. A
        // number further on is an unknown word.
        for (std::size_t i = 3; i < words.size(); ++i) {
            if (words[i] == "cargo") {
                type.cargo = true;
            } else if (i == 3 && words[i] != "-") {
                type.wingspanM = lf_number(words[i], "wingspan");
            } else if (words[i] != "-") {
                throw std::invalid_argument(fmt::format("unknown word \"{}\"", words[i]));
            }
        }
        d.types.push_back(std::move(type));
    } else if (kind == "wingspan") {
        needs(3);
        lf_checkType(words[1]);
        // Gives a wingspan without making the code a known type: it appears in the wingspans
        // section but not among the aircraft.
        d.extraWingspans.emplace_back(words[1], lf_number(words[2], "wingspan"));
    } else if (kind == "similar") {
        needs(2);
        // All codes are checked before the group is stored, so one bad code rejects the line as a
        // whole.
        std::for_each(words.begin() + 1, words.end(), lf_checkType);
        d.similarGroups.emplace_back(words.begin() + 1, words.end());
    } else if (kind == "airline" || kind == "cargo-operator") {
        needs(2);
        std::for_each(words.begin() + 1, words.end(), lf_checkAirline);
        // Both kinds of line may be repeated; their codes are added to those already there.
        auto& target = kind == "airline" ? d.airlines : d.cargoOperators;
        target.insert(target.end(), words.begin() + 1, words.end());
    } else if (kind == "fix") {
        needs(3);
        d.fixes.emplace_back(words[1], words[2]);
    } else if (kind == "publisher") {
        needs(2);
        d.publishers.push_back(lf_rest(line));
    } else if (kind == "simaddon") {
        needs(2);
        d.simaddons.insert(d.simaddons.end(), words.begin() + 1, words.end());
    } else if (kind == "thirdparty") {
        const std::string rest = lf_rest(line);
        // The first '=' divides the line, so the publisher cannot contain one but the airports
        // text can. A bare keyword fails here too, since its rest is empty.
        const std::size_t equals = rest.find('=');
        if (equals == std::string::npos) {
            throw std::invalid_argument("thirdparty needs PUBLISHER = AIRPORTS");
        }
        d.thirdparties.push_back({lf_trim(rest.substr(0, equals)), lf_trim(rest.substr(equals + 1))});
    } else if (kind == "reg") {
        needs(4);
        RegEntry reg;
        reg.registration = words[1];
        lf_checkRegistration(reg.registration);
        // An empty airline means none and is left out of the XML; it must not reach the airline
        // check.
        reg.airline = words[2] == "-" ? "" : words[2];
        if (!reg.airline.empty()) {
            lf_checkAirline(reg.airline);
        }
        reg.type = words[3];
        lf_checkType(reg.type);
        for (std::size_t i = 4; i < words.size(); ++i) {
            if (words[i] == "cargo") {
                reg.cargo = true;
            } else if (words[i].starts_with("opr=")) {
                reg.operatorCode = words[i].substr(4);
                lf_checkAirline(reg.operatorCode);
            } else {
                throw std::invalid_argument(fmt::format("unknown word \"{}\"", words[i]));
            }
        }
        d.registrations.push_back(std::move(reg));
    } else if (kind == "registrations") {
        needs(2);
        // The seed is 1 unless a seed= word sets it. If there are several, the last one counts.
        RandomRequest request{lf_count(words[1], "registrations"), 1};
        for (std::size_t i = 2; i < words.size(); ++i) {
            if (!words[i].starts_with("seed=")) {
                throw std::invalid_argument(fmt::format("unknown word \"{}\"", words[i]));
            }
            request.seed = static_cast<std::uint32_t>(lf_count(words[i].substr(5), "seed"));
        }
        randoms.push_back(request);
    } else if (kind == "raw") {
        needs(3);
        // Section and item names are taken as they stand. Each attribute is split at its first
        // '=', so "a=b=c" gives the value "b=c" and "a=" an empty one.
        RawItem item{words[1], words[2], {}};
        for (std::size_t i = 3; i < words.size(); ++i) {
            const std::size_t equals = words[i].find('=');
            if (equals == std::string::npos) {
                throw std::invalid_argument(fmt::format("\"{}\" is no name=value", words[i]));
            }
            item.attributes.emplace_back(words[i].substr(0, equals), words[i].substr(equals + 1));
        }
        d.raw.push_back(std::move(item));
    } else if (kind == "omit") {
        needs(2);
        // These are names of XML sections, compared in XmlBuilder::section; the data belonging to
        // them is still read and kept.
        d.omitted.insert(words.begin() + 1, words.end());
    } else {
        throw std::invalid_argument(fmt::format("unknown kind \"{}\"", kind));
    }
}

// ---- made-up registrations

struct RegFormat {
    // Put unchanged in front of the filled-in pattern: "D-A" with "LLL" can give D-AQKZ.
    const char* prefix;
    const char* pattern;  // L a letter, D a digit
};

// Each entry is equally likely to be drawn however many registrations it can yield: "HB-J" has
// 676, "G-" has 456976. The small ones therefore repeat first, which the retries in
// addRandomRegistrations take care of.
constexpr RegFormat kAirlinerFormats[] = {
    {"D-A", "LLL"}, {"G-", "LLLL"}, {"F-", "LLLL"}, {"PH-", "LLL"}, {"EI-", "LLL"}, {"9H-", "LLL"},
    {"HB-J", "LL"}, {"OE-L", "LL"}, {"C-F", "LLL"}, {"VH-", "LLL"}, {"N", "DDDLL"}, {"N", "DDDD"},
    {"JA", "DDDL"}, {"B-", "DDDD"}, {"EC-", "LLL"}, {"I-", "LLLL"}, {"SE-", "LLL"}, {"A6-", "LLL"},
    {"HL", "DDDD"}, {"TC-", "LLL"}, {"SP-", "LLL"}, {"OH-", "LLL"}, {"CS-", "LLL"}, {"LN-", "LLL"},
};
constexpr RegFormat kPrivateFormats[] = {
    {"D-E", "LLL"}, {"G-", "LLLL"}, {"N", "DDDLL"}, {"F-G", "LLL"}, {"HB-", "LLL"}, {"OE-D", "LL"},
};
// At most 4 characters: the registrations a livery title can name.
constexpr RegFormat kShortPrivateFormats[] = {{"N", "DDL"}, {"N", "DLL"}, {"N", "DDD"}};
// The three short formats yield 2600, 6760 and 1000 registrations, so this limit stays well below
// what they can supply.
constexpr std::size_t kMaxShortPrivate = 2000;

// All choices draw from one generator, so an added, dropped or moved call changes everything that
// comes after it for the same seed.
class RegMaker {
  public:
    explicit RegMaker(std::uint32_t seed) : m_rng(seed) {}

    // Gives an index from 0 to n - 1. For n = 0 it returns 0 without a draw, and the caller must
    // not use that as an index.
    std::size_t pick(std::size_t n) { return n == 0 ? 0 : m_rng() % n; }
    // chance(10) is true for the remainders 0 to 9 out of 0 to 99.
    bool chance(unsigned percent) { return m_rng() % 100 < percent; }

    template <std::size_t N>
    std::string registration(const RegFormat (&formats)[N]) {
        // N comes from the table passed in, so a longer table needs no other change. One draw
        // selects the format and one more fills each place of its pattern.
        const RegFormat& format = formats[pick(N)];
        std::string reg = format.prefix;
        for (const char* p = format.pattern; *p != 0; ++p) {
            reg += *p == 'L' ? static_cast<char>('A' + pick(26)) : static_cast<char>('0' + pick(10));
        }
        return reg;
    }

  private:
    std::mt19937 m_rng;
};

template <class Pick>
std::vector<std::string> lf_typeCodes(const Description& d, Pick wanted) {
    std::vector<std::string> codes;
    for (const TypeEntry& t : d.types) {
        if (wanted(t)) {
            codes.push_back(t.code);
        }
    }
    // If no type fits, all types are offered, so the result is empty only when the description has
    // no types. addRandomRegistrations relies on that.
    if (codes.empty()) {
        for (const TypeEntry& t : d.types) {
            codes.push_back(t.code);
        }
    }
    return codes;
}

// ---- writing

struct StringWriter : pugi::xml_writer {
    std::string text;
    // pugixml hands over the document in pieces, so each call must append and not replace.
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

std::string lf_join(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty()) {
            text += ',';
        }
        text += item;
    }
    return text;
}

// Collects the document section by section, in the order of the calls. It keeps only a reference
// to the description, which must outlive it.
class XmlBuilder {
  public:
    explicit XmlBuilder(const Description& d) : m_d(d) {}

    // A new top-level section, or a null node when it is left out.
    pugi::xml_node section(const char* name) {
        // A null node tests as false, so callers can skip the work for an omitted section.
        return m_d.omitted.contains(name) ? pugi::xml_node() : m_doc.append_child(name);
    }

    // The codes in items of up to kCodesPerItem each.
    void codeItems(const char* name, const char* item, const char* attribute,
                   const std::vector<std::string>& codes, std::string (*store)(std::string_view)) {
        // The section is created before the codes are looked at, so an empty list still gives an
        // empty element. For an omitted section the loop ends at once and nothing is scrambled.
        pugi::xml_node node = section(name);
        for (std::size_t start = 0; node && start < codes.size(); start += kCodesPerItem) {
            std::vector<std::string> stored;
            for (std::size_t i = start; i < std::min(codes.size(), start + kCodesPerItem); ++i) {
                stored.push_back(store(codes[i]));
            }
            node.append_child(item).append_attribute(attribute) = lf_join(stored).c_str();
        }
    }

    // Adds the hand-written items as they are, without scrambling. It must run after the regular
    // sections to find them and add to them. It does not ask whether a section is omitted, so omit
    // and raw together replace the content of a section.
    void raw() {
        for (const RawItem& item : m_d.raw) {
            pugi::xml_node node = m_doc.child(item.section.c_str());
            if (!node) {
                node = m_doc.append_child(item.section.c_str());
            }
            pugi::xml_node child = node.append_child(item.item.c_str());
            for (const auto& [name, value] : item.attributes) {
                child.append_attribute(name.c_str()) = value.c_str();
            }
        }
    }

    std::string text() const {
        StringWriter writer;
        // Indents with tabs and writes UTF-8; format_default also puts the XML declaration at the
        // top.
        m_doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
        return writer.text;
    }

  private:
    const Description& m_d;
    pugi::xml_document m_doc;
};

// Has the signature codeItems expects of its store function, for codes that are written
// unscrambled.
std::string lf_keep(std::string_view text) {
    return std::string(text);
}

}  // namespace

ParsedDescription parseDescription(std::string_view text) {
    ParsedDescription parsed;
    std::vector<RandomRequest> randoms;
    std::istringstream stream{std::string(text)};
    std::string line;
    std::size_t number = 0;
    while (std::getline(stream, line)) {
        ++number;
        // Cuts the comment off the line itself, not just the words, because lf_rest reads the line
        // again. A '#' therefore cannot be part of a publisher name.
        line = line.substr(0, line.find('#'));
        const std::vector<std::string> words = lf_words(line);
        if (words.empty()) {
            continue;
        }
        try {
            // A failed line is recorded with its number, blank lines included in the count, and
            // reading continues.
            lf_parseLine(words, line, parsed.description, randoms);
        } catch (const std::exception& e) {
            parsed.errors.push_back(fmt::format("line {}: {}", number, e.what()));
        }
    }
    // This waits for the end of the text so that the requests see types, airlines and fixed
    // registrations from every line, also those below them. Each request starts from its own seed,
    // and registrations made by an earlier one are not repeated.
    for (const RandomRequest& request : randoms) {
        addRandomRegistrations(parsed.description, request.count, request.seed);
    }
    return parsed;
}

// Adds up to count records, about one in twelve private and the others with an airline. Existing
// registrations are kept and never repeated.
void addRandomRegistrations(Description& d, std::size_t count, std::uint32_t seed) {
    RegMaker maker(seed);
    std::unordered_set<std::string> used;
    // The fixed registrations go in first, so a made-up one that matches is drawn again.
    for (const RegEntry& r : d.registrations) {
        used.insert(r.registration);
    }
    std::vector<std::string> airlines;
    for (const std::string& a : d.airlines) {
        // PVT is given to private aircraft below, and neither of these two is to be drawn as an
        // airline.
        if (a != "ZZZ" && a != "PVT") {
            airlines.push_back(a);
        }
    }
    const std::set<std::string> cargoOperators(d.cargoOperators.begin(), d.cargoOperators.end());
    std::set<std::string> cargoTypes;
    for (const TypeEntry& t : d.types) {
        if (t.cargo) {
            cargoTypes.insert(t.code);
        }
    }
    const std::vector<std::string> lightTypes =
        lf_typeCodes(d, [](const TypeEntry& t) { return t.categories == 0; });
    // A type needs one of these three bits; one that is only high performance or a rotorcraft is
    // not given to an airline unless no type has them.
    const std::vector<std::string> airlinerTypes =
        lf_typeCodes(d, [](const TypeEntry& t) { return (t.categories & (kLarge | kHeavy | kBuzjet)) != 0; });
    if (lightTypes.empty()) {
        return;  // no types at all
    }
    std::size_t shortPrivate = 0;
    d.registrations.reserve(d.registrations.size() + count);
    for (std::size_t n = 0; n < count; ++n) {
        RegEntry record;
        // With count = 100, n = 0, 12, ... 96 gives nine private aircraft, of which n = 0, 48 and
        // 96 get a short registration. Without airlines all records are private.
        const bool isPrivate = airlines.empty() || n % 12 == 0;
        const bool isShort = isPrivate && n % 48 == 0 && shortPrivate < kMaxShortPrivate;
        // Draws until a registration is new, at most 100 times, so a format table that is nearly
        // used up cannot hold the loop forever.
        for (int attempt = 0; attempt < 100 && record.registration.empty(); ++attempt) {
            std::string reg = isShort     ? maker.registration(kShortPrivateFormats)
                              : isPrivate ? maker.registration(kPrivateFormats)
                                          : maker.registration(kAirlinerFormats);
            if (used.insert(reg).second) {
                record.registration = std::move(reg);
            }
        }
        if (record.registration.empty()) {
            continue;  // that kind of registration is used up
        }
        if (isPrivate) {
            // Counts only short registrations that were really added, since the failed ones have
            // left the loop body above.
            shortPrivate += isShort ? 1 : 0;
            record.airline = "PVT";
            record.type = lightTypes[maker.pick(lightTypes.size())];
        } else {
            record.airline = airlines[maker.pick(airlines.size())];
            record.type = airlinerTypes[maker.pick(airlinerTypes.size())];
            // About one in ten is operated by another airline. The size test comes first because
            // the loop below could not find a different code in a list of one.
            if (airlines.size() > 1 && maker.chance(10)) {
                do {
                    record.operatorCode = airlines[maker.pick(airlines.size())];
                } while (record.operatorCode == record.airline);
            }
            // Aircraft of a cargo operator are always cargo, and those of a cargo type half of the
            // time. The draw happens only if it decides the result, so swapping the conditions
            // would change the later records for the same seed.
            record.cargo = cargoOperators.contains(record.airline) ||
                           (cargoTypes.contains(record.type) && maker.chance(50));
        }
        d.registrations.push_back(std::move(record));
    }
}

// Fills every list of the description by fixed arithmetic on the index; only the registrations
// depend on the seed.
Description syntheticDescription(std::size_t typeCount, std::size_t registrationCount, std::uint32_t seed) {
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Fills the text from the right: 37 with width 3 gives "011". Digits beyond the width are
    // dropped, so width 3 keeps 46656 values apart.
    const auto base36 = [](std::size_t value, std::size_t width) {
        std::string text(width, '0');
        for (std::size_t i = width; i-- > 0; value /= 36) {
            text[i] = kDigits[value % 36];
        }
        return text;
    };
    constexpr std::array<unsigned, 6> kCycle = {0U, kBuzjet, kLarge, kHeavy, kHighPerf, kRotorcraft};
    Description d;
    // For i = 3 this gives T003, heavy, a wingspan of 8 + 21 = 29 m and cargo. The wingspans stay
    // between 8 and 79 m.
    for (std::size_t i = 0; i < typeCount; ++i) {
        TypeEntry type;
        type.code = "T" + base36(i, 3);
        type.categories = kCycle[i % kCycle.size()];
        type.wingspanM = 8.0 + static_cast<double>((i * 7) % 72);
        type.cargo = i % 7 == 3;
        d.types.push_back(std::move(type));
        // Every fourth type closes a group with the three before it: i = 3 joins T000 to T003.
        // With 6 types the last two are in no group.
        if (i % 4 == 3) {
            d.similarGroups.push_back(
                {d.types[i - 3].code, d.types[i - 2].code, d.types[i - 1].code, d.types[i].code});
        }
    }
    // The codes run from A00 to A8B, and every tenth is also a cargo operator, which makes 30.
    for (std::size_t i = 0; i < 300; ++i) {
        d.airlines.push_back("A" + base36(i, 2));
        if (i % 10 == 0) {
            d.cargoOperators.push_back(d.airlines.back());
        }
    }
    d.airlines.emplace_back("ZZZ");
    d.airlines.emplace_back("PVT");
    // Pairs neighbouring types, such as XT000 with T001, for at most 20 pairs. The i + 1 in the
    // condition keeps the partner in range when the number of types is odd or zero.
    for (std::size_t i = 0; i + 1 < std::min<std::size_t>(typeCount, 40); i += 2) {
        d.fixes.emplace_back("X" + d.types[i].code, d.types[i + 1].code);
    }
    for (std::size_t i = 0; i < 20; ++i) {
        d.publishers.push_back(fmt::format("Publisher {0},Pub{0}", i));
    }
    for (std::size_t i = 0; i < 50; ++i) {
        d.simaddons.push_back("S" + base36(i, 3));
    }
    for (std::size_t i = 0; i < 10; ++i) {
        // Uses the names of the first ten publishers above, so these entries refer to publishers
        // that are in the list.
        d.thirdparties.push_back({fmt::format("Publisher {}", i), fmt::format("Y{}0 100,Y{}1 80", i, i)});
    }
    // Comes last because it draws from the types, airlines and cargo operators added above.
    addRandomRegistrations(d, registrationCount, seed);
    return d;
}

// The order of the calls is the order of the sections in the file.
std::string writeDbaseXml(const Description& d) {
    XmlBuilder xml(d);
    // Collects the codes of the types that pass the test, in the order of the description.
    const auto typesWith = [&](auto wanted) {
        std::vector<std::string> codes;
        for (const TypeEntry& t : d.types) {
            if (wanted(t)) {
                codes.push_back(t.code);
            }
        }
        return codes;
    };
    // A type with several bits is listed in each of their sections, and a light one only under
    // aircrafts and possibly cargo_types.
    const auto inCategory = [&](unsigned bit) {
        return typesWith([bit](const TypeEntry& t) { return (t.categories & bit) != 0; });
    };
    xml.codeItems("aircrafts", "aircraft", "types", typesWith([](const TypeEntry&) { return true; }),
                  gf_encryptTypeCode);
    xml.codeItems("high_performance", "hpf", "types", inCategory(kHighPerf), gf_encryptTypeCode);
    xml.codeItems("heavy", "hvy", "types", inCategory(kHeavy), gf_encryptTypeCode);
    xml.codeItems("large", "lar", "types", inCategory(kLarge), gf_encryptTypeCode);
    xml.codeItems("buzjet", "bzj", "types", inCategory(kBuzjet), gf_encryptTypeCode);
    xml.codeItems("rotorcraft", "rot", "types", inCategory(kRotorcraft), gf_encryptTypeCode);
    xml.codeItems("cargo_types", "cargo_type", "types", typesWith([](const TypeEntry& t) { return t.cargo; }),
                  gf_encryptTypeCode);
    if (pugi::xml_node node = xml.section("similar_types")) {
        // A group stays together in one item whatever its size, because the item itself says which
        // types belong together; codeItems would cut it after ten.
        for (const std::vector<std::string>& group : d.similarGroups) {
            std::vector<std::string> stored;
            std::transform(group.begin(), group.end(), std::back_inserter(stored),
                           [](const std::string& code) { return gf_encryptTypeCode(code); });
            node.append_child("similar").append_attribute("types") = lf_join(stored).c_str();
        }
    }
    xml.codeItems("ICAO_airlines", "ICAO", "codes", d.airlines, gf_encryptAirline);
    xml.codeItems("cargo_operators", "ICAO", "codes", d.cargoOperators, gf_encryptAirline);
    if (pugi::xml_node node = xml.section("publishers")) {
        for (const std::string& names : d.publishers) {
            node.append_child("pub").append_attribute("names") = names.c_str();
        }
    }
    if (pugi::xml_node node = xml.section("wingspans")) {
        const auto add = [&](const std::string& code, double metres) {
            pugi::xml_node item = node.append_child("wingspan");
            item.append_attribute("type") = gf_encryptTypeCode(code).c_str();
            item.append_attribute("meters") = fmt::format("{}", metres).c_str();
        };
        for (const TypeEntry& t : d.types) {
            // Tests whether a wingspan was given, not its value, so 0 is written as well.
            if (t.wingspanM) {
                add(t.code, *t.wingspanM);
            }
        }
        // These follow the wingspans of the types; a code present in both lists gets two entries.
        for (const auto& [code, metres] : d.extraWingspans) {
            add(code, metres);
        }
    }
    if (pugi::xml_node node = xml.section("fixes")) {
        // Both codes of a fix are written in plain text, as are the publishers, the simaddons and
        // the thirdparties.
        for (const auto& [wrong, correct] : d.fixes) {
            pugi::xml_node item = node.append_child("fx");
            item.append_attribute("wro") = wrong.c_str();
            item.append_attribute("cor") = correct.c_str();
        }
    }
    xml.codeItems("simaddonsP3D", "simaddonP3D", "arpts", d.simaddons, lf_keep);
    if (pugi::xml_node node = xml.section("thirdpartiesP3D")) {
        for (const ThirdpartyLine& t : d.thirdparties) {
            pugi::xml_node item = node.append_child("thirdpartieP3D");
            item.append_attribute("pub") = t.publisher.c_str();
            item.append_attribute("arpts") = t.airports.c_str();
        }
    }
    if (pugi::xml_node node = xml.section("dbase")) {
        for (const RegEntry& r : d.registrations) {
            pugi::xml_node item = node.append_child("db");
            item.append_attribute("reg") = gf_encryptRegcode(r.registration).c_str();
            // Airline, operator and cargo are left out when they are not set; registration and
            // type are always written.
            if (!r.airline.empty()) {
                item.append_attribute("airl") = gf_encryptAirline(r.airline).c_str();
            }
            item.append_attribute("type") = gf_encryptTypeCode(r.type).c_str();
            if (!r.operatorCode.empty()) {
                item.append_attribute("opr") = gf_encryptAirline(r.operatorCode).c_str();
            }
            if (r.cargo) {
                item.append_attribute("cargo") = "1";
            }
        }
    }
    // Must stay last, so that raw items join the sections made above and stand after their regular
    // items.
    xml.raw();
    return xml.text();
}

void writeDbasePackage(const std::string& xml, const std::filesystem::path& zipPath) {
    writePackage(xml, "dbase.xml", zipPath);
}

// Writes an archive with a single entry and throws std::runtime_error on failure. The path goes to
// libzip as UTF-8; the cast is needed where u8string has char8_t elements.
void writePackage(const std::string& content, const std::string& entryName,
                  const std::filesystem::path& zipPath) {
    int error = 0;
    zip_t* archive = zip_open(reinterpret_cast<const char*>(zipPath.u8string().c_str()),
                              ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        throw std::runtime_error(fmt::format("cannot create {}", zipPath.string()));
    }
    // libzip reads the buffer when the archive is closed; `content` outlives that.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    if (source == nullptr || zip_file_add(archive, entryName.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
        // Once zip_file_add succeeds, the source belongs to the archive; only after a failure does
        // it have to be freed here.
        if (source != nullptr) {
            zip_source_free(source);
        }
        zip_discard(archive);
        throw std::runtime_error(fmt::format("cannot add the document to {}", zipPath.string()));
    }
    // The file is written at this point, so errors of the disk or the path can appear as late as
    // here. A failed close leaves the archive open, and zip_discard is needed to release it.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error(fmt::format("cannot write {}", zipPath.string()));
    }
}

}  // namespace orv::dbase
