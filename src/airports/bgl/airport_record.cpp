/*
 * Finds the airport records in a scenery image and turns one of them into an AirportFile.
 * lf_forEachAirportRecord walks the sections and hands on record, form and identifier;
 * lf_readAirportRecord, which takes the same values, links the airport to the archive, has
 * lf_readAirportContent fill in the stands and then decides on generation. The content step lends
 * one AirportReading to the helipad and parking decoders, so the name, the used ids and the
 * helipad counter carry over from one sub-record to the next.
 */
#include "airports/bgl/airport_record.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "airports/archive_links.h"
#include "airports/bgl/bgl_values.h"
#include "airports/bgl/helipad_record.h"
#include "airports/bgl/name_record.h"
#include "airports/bgl/parking_list.h"
#include "airports/scan_log.h"
#include "core/log.h"

namespace orv {

namespace {

constexpr std::size_t kAltitudeOffset = 20;
constexpr std::size_t kSubRecordsOffset = 56;
constexpr std::size_t kLongSubRecordsOffset = 60;

}  // namespace

void lf_forEachAirportRecord(
    const BglStream& image,
    const std::function<void(const BglRecord& record, bool isLongForm, const std::string& icao)>& visit) {
    // Every walk runs to the end of the image, so the walks of two sections meet, and many section entries
    // may name one subsection: a record walked already means the rest of this walk was walked too. Each
    // airport record is read once per file.
    std::unordered_set<std::size_t> walked;
    for (const std::size_t start : lf_airportRecordStarts(image)) {
        lf_walkRecords(image, start, image.size(), [&](const BglRecord& record) {
            if (!walked.insert(record.offset).second) {
                return false;
            }
            if (record.id == kBglAirportRecord || record.id == kBglAirportRecordLong) {
                bool ok = false;
                const std::string icao =
                    lf_decodeIdentifierOrRegionCode(image.u32(record.offset + kBglIdentifierOffset), ok);
                // A record whose identifier fails to decode is passed over, but the walk goes on
                // to the records behind it.
                if (ok) {
                    visit(record, record.id == kBglAirportRecordLong, icao);
                }
            }
            return true;
        });
    }
}

void lf_readAirportContent(const BglStream& image, const BglRecord& record, bool isLongForm,
                           const std::string& bglPath, AirportFile& file, AirportReading& reading) {
    file.altitude = lf_altitudeFeet(image.i32(record.offset + kAltitudeOffset));
    reading = AirportReading{};
    // A short-form record at 1000 with size 103 has its sub-records from 1056 and ends at 1100,
    // since 103 / 4 gives 25 words. A size below 4, or a negative one, puts the end at the
    // record's own start, so nothing is walked.
    const std::size_t first = record.offset + (isLongForm ? kLongSubRecordsOffset : kSubRecordsOffset);
    // The record's size counts in whole words, as the walk steps over it.
    const std::size_t end = record.offset + static_cast<std::size_t>(std::max(record.size / 4, 0)) * 4;
    const std::uint16_t parkingList = isLongForm ? kBglParkingListLong : kBglParkingList;
    lf_walkRecords(image, first, end, [&](const BglRecord& sub) {
        if (sub.id == kBglNameRecord) {
            std::string name = lf_decodeAirportNAME(image, sub);
            if (reading.name.empty()) {
                reading.name = std::move(name);
            } else if (name != reading.name) {
                // Two different names: the record does not say which one it is.
                reading.name.clear();
            }
        } else if (sub.id == kBglHelipadRecord) {
            lf_toHelipad(image, sub.offset, file, reading);
        } else if (sub.id == parkingList) {
            lf_readParkingRecords(image, sub.offset, file, reading, isLongForm, bglPath);
            // The renaming needs the complete list, because it shares out the ids of a group by
            // radius.
            if (reading.duplicate) {
                lf_resolveDuplicateNames(file);
            }
            return false;
        }
        return true;
    });
    // Copied after the walk, because a second, different name can still clear it.
    file.airport_name = reading.name;
}

void lf_readAirportRecord(const BglStream& image, const BglRecord& record, bool isLongForm,
                          const std::string& icao, const std::filesystem::path& bglPath) {
    AirportFile file;
    file.ident = icao;
    std::int32_t archivedStands = 0;
    const bool linked = lf_linkToArchive(file, archivedStands, bglPath);
    AirportReading reading;
    lf_readAirportContent(image, record, isLongForm, file.BGLpath, file, reading);
    const auto stands = static_cast<std::int64_t>(file.stands.size());
    // Helipads count as stands here. With 12 stands read and 10 archived, a file is generated even
    // for a linked airport, unless the publisher is kSimaddonPublisher; with 10 and 10 a linked
    // airport gets none.
    const bool moreThanArchived = stands > archivedStands && file.publisher != kSimaddonPublisher;
    if (moreThanArchived) {
        gf_addScanLogLine(fmt::format("{}{} has {} parkpos while archived one has {}", kWarningPrefix, icao,
                                      stands, archivedStands));
    }
    if (!linked || moreThanArchived) {
        // The counter is the next free number, not the count: after two helipads it is 3.
        lf_generateAirportFile(file, reading.helipadCounter);
    }
}

}  // namespace orv
