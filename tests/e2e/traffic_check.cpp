// vlmr_traffic_check: the checks of the traffic scenario (traffic_e2e.sh) on what its three programs
// leave behind: the feed's traffic file and log, the stand-in simulator's state dumps copied during the
// run, and the simulator's last dump after the program's window was closed.
//
//   vlmr_traffic_check --traffic FILE --feed-log FILE --launched SECONDS --dumps FOLDER [--final FILE]
//
// --launched is the PC clock (seconds since 1970) just before the feed was started; the feed's log gives
// the start of its replay from there. The first AI object that the simulator created must
//   - appear at least 30 s after its aircraft's first traffic line was sent,
//   - follow that aircraft's reported track: every position within 0.1 nm of it, the altitude within
//     250 ft, moving on along it;
// and with --final, that dump must hold no AI object, none of them having left with the program's
// connection (the program removed them itself).
// Exit codes: 0 the checks hold (without --final: enough has been seen to close the window); 1 a check
// failed; 3 not yet, ask again later; 77 the program cannot show the scenario yet (it asks for its aircraft
// without a livery title, which the simulator refuses).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "feed/feed_file.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kPassed = 0;
constexpr int kFailed = 1;
constexpr int kNotYet = 3;
constexpr int kSkipped = 77;

constexpr double kDelaySeconds = 30.0;
constexpr double kTrackToleranceNm = 0.1;
constexpr double kAltitudeToleranceFt = 250.0;
// Enough of the first object to judge its track: so many dumps over so many seconds of simulator time.
constexpr std::size_t kWantedObservations = 12;
constexpr double kWantedObservedSeconds = 10.0;
constexpr double kLeastProgressNm = 0.3;  // the scenario's first aircraft is on a final approach
constexpr double kLeastBackNm = 0.02;     // what counts as moving back along the track

constexpr double kDegree = std::numbers::pi / 180.0;

struct Report {
    double atSeconds = 0.0;
    double latitudeDeg = 0.0;
    double longitudeDeg = 0.0;
    double altitudeFt = 0.0;
};

struct Observation {
    std::uint64_t frame = 0;
    double latitudeDeg = 0.0;
    double longitudeDeg = 0.0;
    double altitudeFt = 0.0;
};

struct AiObject {
    std::uint32_t id = 0;
    std::string atcId;
    std::uint64_t createdFrame = 0;
    double appearedUtc = 0.0;  // by the PC clock
    std::vector<Observation> seen;
};

struct Arguments {
    std::string traffic;
    std::string feedLog;
    double launched = 0.0;
    std::string dumps;
    std::optional<std::string> final;
};

std::optional<Arguments> lf_arguments(int argc, char** argv) {
    Arguments a;
    bool launched = false;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const std::string value = argv[i + 1];
        if (option == "--traffic") {
            a.traffic = value;
        } else if (option == "--feed-log") {
            a.feedLog = value;
        } else if (option == "--launched") {
            a.launched = std::stod(value);
            launched = true;
        } else if (option == "--dumps") {
            a.dumps = value;
        } else if (option == "--final") {
            a.final = value;
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0 || a.traffic.empty() || a.feedLog.empty() || !launched || a.dumps.empty()) {
        return std::nullopt;
    }
    return a;
}

std::vector<std::string> lf_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream stream(line);
    std::string field;
    while (std::getline(stream, field, ',')) {
        fields.push_back(field);
    }
    return fields;
}

// The reports of each callsign, in the order they were sent.
std::map<std::string, std::vector<Report>> lf_readTraffic(const std::string& path, std::string& error) {
    const auto file = orv::feed::readFeedFile(path);
    if (!file.errors.empty()) {
        error = file.errors.front();
        return {};
    }
    std::map<std::string, std::vector<Report>> tracks;
    for (const auto& datagram : file.datagrams) {
        const auto f = lf_fields(datagram.text);
        if (f.size() < 10) {
            continue;
        }
        try {
            tracks[f[9]].push_back({datagram.atSeconds, std::stod(f[2]), std::stod(f[3]), std::stod(f[4])});
        } catch (const std::exception&) {
            // A line that real feeds spoil; the program drops it too.
        }
    }
    return tracks;
}

// Seconds from the feed's start to its replay, from its log line "[    4.205] replaying ...".
std::optional<double> lf_replayStart(const std::string& path) {
    std::ifstream log(path);
    const std::regex replaying(R"(^\[\s*([0-9]+\.[0-9]+)\] replaying )");
    std::string line;
    while (std::getline(log, line)) {
        std::smatch match;
        if (std::regex_search(line, match, replaying)) {
            return std::stod(match[1].str());
        }
    }
    return std::nullopt;
}

struct Dumps {
    std::map<std::uint32_t, AiObject> objects;
    std::size_t untitledRefusals = 0;
};

// Every copied dump, each frame once, oldest first.
Dumps lf_readDumps(const std::string& folder) {
    std::map<std::uint64_t, json> byFrame;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") {
            continue;
        }
        std::ifstream in(entry.path());
        try {
            json dump = json::parse(in);
            const auto frame = dump.at("frame").get<std::uint64_t>();
            byFrame[frame] = std::move(dump);
        } catch (const std::exception&) {
            // The simulator replaces its dump whole; a copy that cannot be read is left out.
        }
    }
    Dumps dumps;
    for (const auto& [frame, dump] : byFrame) {
        const double rate = dump.at("simulator").at("frameRate").get<double>();
        const double written = dump.at("writtenAtUtc").get<double>();
        for (const auto& o : dump.at("objects")) {
            if (o.at("user").get<bool>()) {
                continue;
            }
            const auto id = o.at("id").get<std::uint32_t>();
            auto [it, added] = dumps.objects.try_emplace(id);
            AiObject& object = it->second;
            if (added) {
                object.id = id;
                object.atcId = o.at("atcId").get<std::string>();
                object.createdFrame = o.at("createdFrame").get<std::uint64_t>();
                object.appearedUtc = written - static_cast<double>(frame - object.createdFrame) / rate;
            }
            object.seen.push_back({frame, o.at("latitudeDeg").get<double>(),
                                   o.at("longitudeDeg").get<double>(), o.at("altitudeFt").get<double>()});
        }
        std::size_t untitled = 0;
        for (const auto& r : dump.at("refusals")) {
            untitled += r.at("title").get<std::string>().empty() ? 1U : 0U;
        }
        dumps.untitledRefusals = std::max(dumps.untitledRefusals, untitled);
    }
    return dumps;
}

struct OnTrack {
    double offTrackNm = 0.0;
    double alongNm = 0.0;
    double altitudeFt = 0.0;  // of the track where the position is nearest to it
};

// The position against the reported track, flat around the position (the track is a few miles long).
OnTrack lf_onTrack(const std::vector<Report>& track, double latDeg, double lonDeg) {
    const double east = 60.0 * std::cos(latDeg * kDegree);
    const auto x = [&](const Report& r) { return (r.longitudeDeg - lonDeg) * east; };
    const auto y = [&](const Report& r) { return (r.latitudeDeg - latDeg) * 60.0; };
    OnTrack best;
    best.offTrackNm = std::numeric_limits<double>::infinity();
    double startNm = 0.0;
    for (std::size_t i = 0; i + 1 < track.size(); ++i) {
        const Report& a = track[i];
        const Report& b = track[i + 1];
        const double dx = x(b) - x(a);
        const double dy = y(b) - y(a);
        const double length = std::hypot(dx, dy);
        const double t =
            length > 0.0 ? std::clamp(-(x(a) * dx + y(a) * dy) / (length * length), 0.0, 1.0) : 0.0;
        const double off = std::hypot(x(a) + t * dx, y(a) + t * dy);
        if (off < best.offTrackNm) {
            best = {off, startNm + t * length, a.altitudeFt + t * (b.altitudeFt - a.altitudeFt)};
        }
        startNm += length;
    }
    return best;
}

int lf_check(const Arguments& a) {
    std::string error;
    const auto tracks = lf_readTraffic(a.traffic, error);
    if (!error.empty()) {
        std::cout << "FAILED: the traffic file: " << error << '\n';
        return kFailed;
    }
    const auto replayStart = lf_replayStart(a.feedLog);
    if (!replayStart) {
        std::cout << "waiting: the feed has not started its replay\n";
        return a.final ? kFailed : kNotYet;
    }
    const Dumps dumps = lf_readDumps(a.dumps);
    if (dumps.objects.empty()) {
        if (dumps.untitledRefusals > 0) {
            std::cout << fmt::format(
                "the simulator refused {} creation{} without a livery title: the program has no liveries "
                "yet\n",
                dumps.untitledRefusals, dumps.untitledRefusals == 1 ? "" : "s");
            return kSkipped;
        }
        std::cout << "waiting: no AI object in the simulator yet\n";
        return a.final ? kFailed : kNotYet;
    }

    const AiObject& first =
        std::min_element(dumps.objects.begin(), dumps.objects.end(), [](const auto& l, const auto& r) {
            return l.second.createdFrame < r.second.createdFrame;
        })->second;
    const auto track = tracks.find(first.atcId);
    if (track == tracks.end() || track->second.size() < 2) {
        std::cout << fmt::format(
            "FAILED: the first AI object (id {}) is \"{}\", no aircraft of the traffic\n", first.id,
            first.atcId);
        return kFailed;
    }
    const auto& reports = track->second;
    const std::uint64_t spanFrames = first.seen.back().frame - first.seen.front().frame;
    const bool enough = first.seen.size() >= kWantedObservations;
    if (!a.final && (!enough || spanFrames == 0)) {
        std::cout << fmt::format("waiting: {} seen in {} dump{}\n", first.atcId, first.seen.size(),
                                 first.seen.size() == 1 ? "" : "s");
        return kNotYet;
    }

    bool passed = true;
    const double firstLineUtc = a.launched + *replayStart + reports.front().atSeconds;
    const double delay = first.appearedUtc - firstLineUtc;
    std::cout << fmt::format("{} (object {}) appeared {:.1f} s after its first traffic line\n", first.atcId,
                             first.id, delay);
    if (delay < kDelaySeconds) {
        std::cout << fmt::format("FAILED: that is less than {:.0f} s\n", kDelaySeconds);
        passed = false;
    }

    double worstOffNm = 0.0;
    double worstAltitudeFt = 0.0;
    std::optional<double> firstAlong;
    double lastAlong = 0.0;
    for (const auto& seen : first.seen) {
        const OnTrack on = lf_onTrack(reports, seen.latitudeDeg, seen.longitudeDeg);
        worstOffNm = std::max(worstOffNm, on.offTrackNm);
        worstAltitudeFt = std::max(worstAltitudeFt, std::abs(seen.altitudeFt - on.altitudeFt));
        if (firstAlong && on.alongNm < lastAlong - kLeastBackNm) {
            std::cout << fmt::format(
                "FAILED: at frame {} it moved back along its track, {:.3f} nm to {:.3f} nm\n", seen.frame,
                lastAlong, on.alongNm);
            passed = false;
        }
        if (!firstAlong) {
            firstAlong = on.alongNm;
        }
        lastAlong = on.alongNm;
    }
    const double progress = lastAlong - firstAlong.value_or(0.0);
    std::cout << fmt::format(
        "{} positions: at most {:.3f} nm off its track and {:.0f} ft off its altitude, "
        "{:.2f} nm along it\n",
        first.seen.size(), worstOffNm, worstAltitudeFt, progress);
    if (worstOffNm > kTrackToleranceNm || worstAltitudeFt > kAltitudeToleranceFt) {
        std::cout << fmt::format("FAILED: off its track by more than {} nm or {:.0f} ft\n", kTrackToleranceNm,
                                 kAltitudeToleranceFt);
        passed = false;
    }
    if (!enough || spanFrames == 0) {
        std::cout << fmt::format("FAILED: seen in {} dumps only\n", first.seen.size());
        passed = false;
    } else if (progress < kLeastProgressNm) {
        std::cout << fmt::format("FAILED: it moved less than {} nm along its track\n", kLeastProgressNm);
        passed = false;
    }

    if (a.final) {
        std::ifstream in(*a.final);
        json dump;
        try {
            dump = json::parse(in);
        } catch (const std::exception& e) {
            std::cout << "FAILED: the last dump: " << e.what() << '\n';
            return kFailed;
        }
        std::vector<std::string> left;
        for (const auto& o : dump.at("objects")) {
            if (!o.at("user").get<bool>()) {
                left.push_back(
                    fmt::format("{} (id {})", o.at("atcId").get<std::string>(), o.at("id").get<int>()));
            }
        }
        const auto withClient = dump.at("removedWithClient").get<std::uint64_t>();
        std::cout << fmt::format(
            "after the close: {} AI object{} in the simulator, {} removed with the "
            "program's connection, {} created in all\n",
            left.size(), left.size() == 1 ? "" : "s", withClient, dumps.objects.size());
        if (!left.empty()) {
            std::cout << "FAILED: still there:";
            for (const auto& name : left) {
                std::cout << ' ' << name;
            }
            std::cout << '\n';
            passed = false;
        }
        if (withClient != 0) {
            std::cout << "FAILED: the program did not remove its aircraft itself before it disconnected\n";
            passed = false;
        }
    }
    return passed ? kPassed : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const auto arguments = lf_arguments(argc, argv);
    if (!arguments) {
        std::cerr
            << "usage: vlmr_traffic_check --traffic FILE --feed-log FILE --launched SECONDS --dumps FOLDER "
               "[--final FILE]\n";
        return 2;
    }
    try {
        return lf_check(*arguments);
    } catch (const std::exception& e) {
        std::cout << "FAILED: " << e.what() << '\n';
        return kFailed;
    }
}
