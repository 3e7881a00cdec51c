#include "airports/learned_file.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "airports/airport_file.h"
#include "airports/airport_location.h"
#include "airports/park_airport_file.h"
#include "airports/safe_names.h"
#include "airports/services.h"
#include "core/atomic_file.h"
#include "core/folders.h"
#include "core/log.h"
#include "core/log_safe_text.h"
#include "core/meta_block.h"
#include "core/settings.h"
#include "core/shell.h"
#include "core/traffic_radius.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

std::atomic<AutoRangeFunction> g_autoRangeFunction{gf_autoRange};

template <class T>
void lf_logRestored(const std::string& name, const T& value) {
    gf_writeLogIndented(fmt::format("{:24}: {}", name, value));
}

void lf_restoreCheckBox(const pugi::xml_document& doc, CheckBoxParameter& setting) {
    if (const std::optional<bool> value = lf_readBoolParameter(doc, setting.name())) {
        setting.set(*value);
        setting.showValue();
        lf_logRestored(setting.name(), *value);
    }
}

void lf_restoreAutoRange(const pugi::xml_document& doc) {
    const std::optional<bool> autoRange = lf_readBoolParameter(doc, AUTO_RANGE.name());
    if (!autoRange) {
        return;
    }
    AUTO_RANGE.set(*autoRange);
    AUTO_RANGE.showValue();
    lf_logRestored(AUTO_RANGE.name(), *autoRange);
    if (*autoRange) {
        g_manualRange = LATERAL_RANGE.value();
        if (const AutoRangeFunction autoRangeNow = g_autoRangeFunction.load()) {
            autoRangeNow();
        }
        LATERAL_RANGE.setEnabled(false);
    } else {
        LATERAL_RANGE.setEnabled(true);
        gf_setTrafficRadius(g_manualRange.load());
        gf_clearStatus();
    }
    LATERAL_RANGE.showValue();
    g_autoRangeTen = *autoRange && g_trafficRadiusNm.load() == 10.0;
}

// The settings kept with the airport, in memory and in the window only: "parameters.xml" keeps the user's.
void lf_restoreAirportSettings(const pugi::xml_document& doc) {
    lf_restoreCheckBox(doc, LEARN_SOFT);
    if (const std::optional<std::int32_t> maxLive = lf_readIntParameter(doc, MAX_LIVE.name())) {
        MAX_LIVE.set(MAX_LIVE.clamped(*maxLive));
        lf_logRestored(MAX_LIVE.name(), *maxLive);
    } else {
        MAX_LIVE.set(-1);
    }
    MAX_LIVE.showValue();
    if (const std::optional<std::int32_t> range = lf_readIntParameter(doc, LATERAL_RANGE.name())) {
        // Limited like the setting: a radius outside 2..100 nm is none the window can show, and a huge one
        // would overflow the radius in metres.
        gf_setTrafficRadius(LATERAL_RANGE.clamped(*range));
        LATERAL_RANGE.setEnabled(true);
        LATERAL_RANGE.showValue();
        lf_logRestored(LATERAL_RANGE.name(), *range);
    }
    lf_restoreAutoRange(doc);
    lf_restoreCheckBox(doc, PARK_FAKE);
    lf_restoreCheckBox(doc, WEEK);
    lf_restoreCheckBox(doc, PARK_SOFT);
    if (const std::optional<std::int32_t> percentage = lf_readIntParameter(doc, parking_percentage.name())) {
        parking_percentage.set(*percentage);
        lf_logRestored(parking_percentage.name(), *percentage);
    } else {
        parking_percentage.set(30);
    }
    parking_percentage.showValue();
    lf_restoreCheckBox(doc, INITIAL_LOAD_ONLY);
    std::optional<std::int32_t> maxFit = lf_readIntParameter(doc, MAX_FIT.name());
    if (!maxFit) {
        maxFit = lf_readIntParameter(doc, "MAX_FIT_WEEK");
    }
    if (maxFit) {
        lf_setMaxFit(*maxFit);
    }
}

// A stand made by hand in the learned file, appended to g_stands; false (logged) when its position or radius
// is missing. Its id is new: the caller has checked.
bool lf_addManualStand(const pugi::xml_node& parkpos, const std::string& pathText,
                       RegistrationRecords& records) {
    const double lat = parkpos.attribute("latitude").as_double(0.0);
    const double lon = parkpos.attribute("longitude").as_double(0.0);
    const double radiusM = parkpos.attribute("radius").as_double(0.0);
    if (!lf_positionIsSet(lat, lon) || radiusM == 0.0) {
        gf_writeLogWarning(fmt::format("manually created standid {} misses correct attributes in {}",
                                       gf_logFileText(parkpos.attribute("id").as_string()), pathText));
        return false;
    }
    // Made by hand in this file: its options are the file's own, kept by the next save, towing ones too.
    std::vector<StandOption> options;
    std::int32_t ordinal = 1;
    for (const pugi::xml_node opt : parkpos.children("opt")) {
        lf_readOption(opt, ordinal++, 0, false, records, options.emplace_back());
    }
    Stand stand = lf_readStand(parkpos, std::move(options));
    stand.manual = true;
    g_stands.push_back(std::move(stand));
    return true;
}

// The folder of the learned files of a publisher.
fs::path lf_learnedFolderFor(const std::string& publisher) {
    if (publisher == "stock") {
        return g_learnedStockFolder;
    }
    if (publisher == "simaddon") {
        return g_learnedSimaddonFolder;
    }
    return g_learnedThirdpartyFolder / publisher;
}

// The publisher becomes a folder and the code a file name: both must stay what they seem.
bool lf_safeLearnedName(const std::string& publisher, const std::string& icao) {
    if (publisher != "stock" && publisher != "simaddon" && !lf_isSafePublisher(publisher)) {
        lf_logUnsafe("publisher", publisher);
        return false;
    }
    if (!gf_isSafeIcao(icao)) {
        lf_logUnsafe("airport code", icao);
        return false;
    }
    return true;
}

}  // namespace

void gf_setAutoRangeFunction(AutoRangeFunction function) {
    g_autoRangeFunction = function;
}

void lf_readLearned(const fs::path& path, ParkAirportInfo& info) {
    const std::string pathText = path.generic_string();
    pugi::xml_document doc;
    const pugi::xml_parse_result loaded = doc.load_file(path.c_str());
    if (!loaded) {
        // Kept for the user to look at; the next save writes a new learned file in its place.
        const fs::path aside = path.parent_path() / (path.stem().string() + ".0" + path.extension().string());
        static_cast<void>(gf_copyFileAtomically(path, aside));
        gf_writeLogString(fmt::format("{} found, but could not be loaded, saved as *.0.xml: {}", pathText,
                                      loaded.description()));
        return;
    }
    gf_writeLogString(fmt::format("Read from learned airport file: \"{}\"", pathText));
    lf_applyLearnedDocument(doc, pathText, info);
}

void lf_applyLearnedDocument(const pugi::xml_document& doc, const std::string& pathText,
                             ParkAirportInfo& info) {
    try {
        if (!gf_readMeta(doc)) {
            return;
        }
        const std::string name = lf_readStringParameter(doc, "airport_name").value_or("");
        if (name != info.airport_name) {
            gf_showStatus(fmt::format("Warning: learned file airport name: \"{}\" differs from archived file "
                                      "airport name: \"{}\"",
                                      gf_logFileText(name), gf_logFileText(info.airport_name)),
                          true);
        }
        lf_restoreAirportSettings(doc);
        if (const std::optional<bool> handmade = lf_readBoolParameter(doc, "handmade")) {
            g_parkApfHandmade = true;
            g_stands.clear();
            lf_readParkPositions(doc);
            gf_writeLogIndented(fmt::format("{:24}: {}", "handmade", *handmade));
            return;
        }
        g_parkApfHandmade = false;
        RegistrationRecords records;
        // The first stand of each id, so that every learned stand finds its own without a walk.
        std::unordered_map<std::string, std::size_t> firstOfId;
        for (std::size_t i = 0; i < g_stands.size(); ++i) {
            firstOfId.try_emplace(g_stands[i].id, i);
        }
        for (const pugi::xml_node parkpos : doc.child("parkpositions").children("parkpos")) {
            const std::string id = parkpos.attribute("id").as_string();
            if (parkpos.attribute("manual").as_bool(false)) {
                if (firstOfId.contains(id)) {
                    gf_writeLogWarning(fmt::format("manually created standid {} already exists in {}",
                                                   gf_logFileText(id), pathText));
                } else if (lf_addManualStand(parkpos, pathText, records)) {
                    firstOfId.try_emplace(id, g_stands.size() - 1);
                }
                continue;
            }
            const auto stand = firstOfId.find(id);
            if (stand == firstOfId.end() ||
                !lf_mergeLearnedStand(parkpos, g_stands[stand->second], records)) {
                gf_writeLogString(
                    fmt::format("learned stand {} in {} not found?", gf_logFileText(id), pathText));
            }
        }
    } catch (const std::exception& e) {
        gf_writeLogString(fmt::format("exception in lf_readLearned: {}", e.what()));
    }
}

bool lf_mergeLearnedStand(const pugi::xml_node& parkpos, Stand& stand) {
    RegistrationRecords records;
    return lf_mergeLearnedStand(parkpos, stand, records);
}

bool lf_mergeLearnedStand(const pugi::xml_node& parkpos, Stand& stand, RegistrationRecords& records) {
    // One walk over the attributes instead of a search for each name; the first of a name counts, as in a
    // search.
    pugi::xml_attribute id;
    pugi::xml_attribute radiusChange;
    pugi::xml_attribute radius;
    pugi::xml_attribute cargoChange;
    pugi::xml_attribute cargo;
    for (pugi::xml_attribute attribute = parkpos.first_attribute(); attribute;
         attribute = attribute.next_attribute()) {
        const std::string_view name = attribute.name();
        pugi::xml_attribute* slot = name == "id"              ? &id
                                    : name == "radius_change" ? &radiusChange
                                    : name == "radius"        ? &radius
                                    : name == "cargo_change"  ? &cargoChange
                                    : name == "cargo"         ? &cargo
                                                              : nullptr;
        if (slot != nullptr && !*slot) {
            *slot = attribute;
        }
    }
    if (stand.id != id.as_string()) {
        return false;
    }
    if (radiusChange.as_bool(false)) {
        stand.radius = radius.as_double(0.0) / kMetresPerNm;
        stand.radiusChange = true;
    }
    if (cargoChange.as_bool(false)) {
        stand.cargo = cargo.as_bool(false);
        stand.cargoChange = true;
    }
    std::int32_t ordinal = stand.options.empty() ? 1 : stand.options.back().ordinal + 1;
    // Only options of the same day and kind can be equal: each option read is compared with the options of
    // its group, a chain through `next` for each weekday and kind (one more for any other day or kind).
    constexpr std::size_t kEnd = std::numeric_limits<std::size_t>::max();
    const auto groupOf = [](const StandOption& o) -> std::size_t {
        return o.day >= 1 && o.day <= 7 && (o.real == 0 || o.real == 1)
                   ? static_cast<std::size_t>((o.day - 1) * 2 + o.real)
                   : 14;
    };
    std::array<std::size_t, 15> head{};
    head.fill(kEnd);
    std::vector<std::size_t> next(stand.options.size(), kEnd);
    const auto link = [&](std::size_t i) {
        const std::size_t group = groupOf(stand.options[i]);
        next.resize(std::max(next.size(), i + 1), kEnd);
        next[i] = head[group];
        head[group] = i;
    };
    for (std::size_t i = 0; i < stand.options.size(); ++i) {
        link(i);
    }
    // The children are walked once, without counting them first: the option list grows as it must.
    for (pugi::xml_node opt = parkpos.first_child(); opt; opt = opt.next_sibling()) {
        if (std::string_view(opt.name()) != "opt") {
            continue;
        }
        // Read in place; taken back when the stand has it already.
        StandOption& option = stand.options.emplace_back();
        lf_readOption(opt, ordinal, 1, false, records, option);
        bool known = false;
        for (std::size_t i = head[groupOf(option)]; i != kEnd && !known; i = next[i]) {
            known = lf_sameOption(stand.options[i], option);
        }
        if (known) {
            stand.options.pop_back();
        } else {
            link(stand.options.size() - 1);
            ++ordinal;
        }
    }
    return true;
}

bool lf_sameOption(const StandOption& a, const StandOption& b) {
    return a.day == b.day && a.real == b.real && (a.hh & b.hh).any() && a.reg == b.reg && a.airl == b.airl &&
           a.type == b.type;
}

void lf_saveParkAirportFile() {
    const ParkAirportData park = g_parkAirport.get();
    const bool handmade = g_parkApfHandmade;
    AirportFile file;
    file.ident = park.icao;
    file.airport_name = g_parkAirportInfo.airport_name;
    file.altitude = g_parkAirportInfo.altitude;
    file.publisher = g_parkAirportInfo.publisher;
    if (handmade) {
        const QualityPair quality = lf_QualityFactor();
        file.Qf_real = quality.Qf_real;
        file.Qf_soft = quality.Qf_soft;
    } else {
        file.Qf_real = 0;
        file.Qf_soft = 0;
    }
    file.stands.reserve(g_stands.size());
    for (Stand& stand : g_stands) {
        if (!handmade) {
            std::erase_if(stand.options, [](const StandOption& o) { return o.fromFile == 1; });
            if (!stand.manual && stand.options.empty() && !stand.radiusChange && !stand.cargoChange) {
                continue;
            }
        }
        file.stands.push_back(stand);
        // An option the static parking made inactive stays inactive until the next renewal renumbers; the
        // file gets it all the same, so that no learning of this visit is lost.
        file.stands.back().renumberOptions();
    }

    const std::string time = gf_utcClockText();
    const fs::path folder = lf_learnedFolderFor(file.publisher);
    const fs::path path = folder / lf_icaoXmlPath(file.ident);
    bool saved = false;
    if (lf_safeLearnedName(file.publisher, file.ident)) {
        fs::create_directories(folder);
        saved = gf_writeApf(file, path, kApfLearned);
    }
    const std::string pathText = gf_logSafeText(path.generic_string());
    if (saved) {
        const std::int32_t updates = g_learnedUpdates;
        gf_showStatus(fmt::format("{}{} \"{}\" saved with {} update{} {}", time, handmade ? " handmade" : "",
                                  pathText, updates, updates == 1 ? "" : "s",
                                  g_parkParamsChanged.load() ? "and one or more parameter changes" : ""),
                      true);
    } else {
        gf_showStatus(fmt::format("{} saving \"{}\" did not succeed", time, pathText), true);
    }
    g_learnedUpdates = 0;
    g_parkParamsChanged = false;
}

}  // namespace orv
