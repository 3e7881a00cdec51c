// vlmr_parking_check: the checks of the parking scenario (parking_e2e.sh) on what its three programs leave
// behind.
//
//   vlmr_parking_check --state FILE --airport FILE --arrival CALLSIGN --stand ID [--statics N]
//       The simulator's dump: at least N (default 3) static aircraft (callsigns ending in "*"), each on the
//       ground on its own stand of the airport file, within 2 m of it and with its heading; and the arrival's
//       AI object on the ground within 3 m of the stand ID (parked there). 0 when all of that holds, 3 when
//       not yet, 1 when a static aircraft stands where no stand is, or not as its stand points.
//   vlmr_parking_check --learned FILE --registration REG --callsign CALLSIGN
//       The learned airport file holds a real option of the registration with the callsign: 0, else 1.
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <numbers>
#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>

namespace {

using nlohmann::json;

constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kNotYet = 3;
constexpr double kMetresPerDegree = 1852.0 * 60.0;
constexpr double kStaticReachM = 2.0;
constexpr double kArrivalReachM = 3.0;
constexpr double kHeadingTolerance = 0.01;  // radians

struct Stand {
    std::string id;
    double lat = 0.0;
    double lon = 0.0;
    double headingRad = 0.0;
};

double lf_metresApart(double lat1, double lon1, double lat2, double lon2) {
    const double north = (lat2 - lat1) * kMetresPerDegree;
    const double east = (lon2 - lon1) * kMetresPerDegree * std::cos(lat1 * std::numbers::pi / 180.0);
    return std::hypot(north, east);
}

std::optional<std::map<std::string, Stand>> lf_stands(const std::string& path) {
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) {
        return std::nullopt;
    }
    std::map<std::string, Stand> stands;
    for (const pugi::xml_node parkpos : doc.child("parkpositions").children("parkpos")) {
        Stand s{parkpos.attribute("id").as_string(), parkpos.attribute("latitude").as_double(),
                parkpos.attribute("longitude").as_double(),
                parkpos.attribute("heading").as_double() * std::numbers::pi / 180.0};
        stands.emplace(s.id, s);
    }
    return stands;
}

// The stand nearest to the position, and how far it is.
std::pair<const Stand*, double> lf_nearest(const std::map<std::string, Stand>& stands, double lat,
                                           double lon) {
    const Stand* best = nullptr;
    double bestM = 1e9;
    for (const auto& [id, stand] : stands) {
        const double m = lf_metresApart(lat, lon, stand.lat, stand.lon);
        if (m < bestM) {
            best = &stand;
            bestM = m;
        }
    }
    return {best, bestM};
}

int lf_checkState(const std::map<std::string, std::string>& a) {
    const auto stands = lf_stands(a.at("--airport"));
    if (!stands) {
        std::cout << "the airport file does not load\n";
        return kFailed;
    }
    json dump;
    try {
        std::ifstream in(a.at("--state"));
        dump = json::parse(in);
    } catch (const std::exception&) {
        std::cout << "no dump yet\n";
        return kNotYet;
    }
    const std::size_t wanted = a.contains("--statics") ? std::stoul(a.at("--statics")) : 3;
    std::set<std::string> used;
    bool arrived = false;
    for (const auto& o : dump.at("objects")) {
        if (o.at("user").get<bool>()) {
            continue;
        }
        const auto atcId = o.at("atcId").get<std::string>();
        const double lat = o.at("latitudeDeg").get<double>();
        const double lon = o.at("longitudeDeg").get<double>();
        const bool onGround = o.at("onGround").get<bool>();
        if (atcId == a.at("--arrival")) {
            const Stand& stand = stands->at(a.at("--stand"));
            arrived = onGround && lf_metresApart(lat, lon, stand.lat, stand.lon) <= kArrivalReachM;
            continue;
        }
        if (atcId.empty() || atcId.back() != '*') {
            continue;
        }
        const auto [stand, metres] = lf_nearest(*stands, lat, lon);
        if (stand == nullptr || metres > kStaticReachM || !onGround) {
            std::cout << fmt::format("{} stands {:.1f} m from the nearest stand{}\n", atcId, metres,
                                     onGround ? "" : ", not on the ground");
            return kFailed;
        }
        const double heading = o.at("headingRad").get<double>();
        if (std::abs(std::remainder(heading - stand->headingRad, 2.0 * std::numbers::pi)) >
            kHeadingTolerance) {
            std::cout << fmt::format("{} at {} heads {:.3f} rad, its stand {:.3f}\n", atcId, stand->id,
                                     heading, stand->headingRad);
            return kFailed;
        }
        if (!used.insert(stand->id).second) {
            std::cout << fmt::format("{} shares stand {}\n", atcId, stand->id);
            return kFailed;
        }
    }
    std::cout << fmt::format("{} static aircraft at their stands; {} {}\n", used.size(), a.at("--arrival"),
                             arrived ? "at its stand" : "not at its stand yet");
    return used.size() >= wanted && arrived ? kPassed : kNotYet;
}

int lf_checkLearned(const std::map<std::string, std::string>& a) {
    pugi::xml_document doc;
    if (!doc.load_file(a.at("--learned").c_str())) {
        std::cout << "the learned file does not load\n";
        return kFailed;
    }
    for (const pugi::xml_node parkpos : doc.child("parkpositions").children("parkpos")) {
        for (const pugi::xml_node opt : parkpos.children("opt")) {
            const std::string callsigns = opt.attribute("cs").as_string();
            if (opt.attribute("reg").as_string() == a.at("--registration") &&
                !opt.attribute("soft").as_bool() && callsigns.starts_with(a.at("--callsign"))) {
                std::cout << fmt::format("learned at {}: {} {}\n", parkpos.attribute("id").as_string(),
                                         a.at("--registration"), callsigns);
                return kPassed;
            }
        }
    }
    std::cout << "no learned option of " << a.at("--registration") << "\n";
    return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    std::map<std::string, std::string> a;
    for (int i = 1; i + 1 < argc; i += 2) {
        a[argv[i]] = argv[i + 1];
    }
    try {
        if (a.contains("--state") && a.contains("--airport") && a.contains("--arrival") &&
            a.contains("--stand")) {
            return lf_checkState(a);
        }
        if (a.contains("--learned") && a.contains("--registration") && a.contains("--callsign")) {
            return lf_checkLearned(a);
        }
    } catch (const std::exception& e) {
        std::cout << "check failed: " << e.what() << "\n";
        return kFailed;
    }
    std::cerr << "usage: vlmr_parking_check --state FILE --airport FILE --arrival CALLSIGN --stand ID "
                 "[--statics N] | --learned FILE --registration REG --callsign CALLSIGN\n";
    return 2;
}
