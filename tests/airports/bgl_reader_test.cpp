// The scenery file reader: the two compiled files of the test airport KTST against their XML sources, and
// built files for the rules those two do not hold (identifiers, altitudes, names, helipads, parking ids and
// kinds, bad positions and radii, sections and damaged layouts).
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "airports/bgl/airport_record.h"
#include "airports/bgl/bgl_file.h"
#include "airports/bgl/bgl_stream.h"
#include "airports/bgl/bgl_values.h"
#include "airports/bgl/name_record.h"
#include "airports/bgl/parking_list.h"
#include "airports/scan_log.h"
#include "airports_fixture.h"
#include "core/geodesy.h"
#include "support/bgl_builder.h"
#include "support/case_name.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using BglReader = AirportsTest;

// The tests hand an image, built in memory or loaded from the KTST files, to lf_readAll, which
// walks its airport records and fills one of these for each. The reader writes stands and name to
// file and its running state, such as the helipad counter, to reading, so a fresh pair per airport
// keeps one airport's state out of the next. The checks then compare the stands with the values
// put in, and compare g_scanLogLines with the entries that were skipped. Damaged images show up
// either as a shorter list or as std::out_of_range.
struct ReadAirport {
    std::string icao;
    bool longForm = false;
    BglRecord record;
    AirportFile file;
    AirportReading reading;
};

// Every airport of the image as the file task finds it, read without links or files.
std::vector<ReadAirport> lf_readAll(const BglStream& image) {
    std::vector<ReadAirport> airports;
    lf_forEachAirportRecord(image, [&](const BglRecord& record, bool longForm, const std::string& icao) {
        // The reference stays valid until the vector next grows, which is not before the following
        // callback, so it must not be kept beyond this one.
        ReadAirport& read = airports.emplace_back();
        read.icao = icao;
        read.longForm = longForm;
        read.record = record;
        read.file.ident = icao;
        // The file name handed in here comes back in the messages about skipped stands, which is
        // why the expected log lines below end in "in test.bgl".
        lf_readAirportContent(image, record, longForm, "test.bgl", read.file, read.reading);
    });
    return airports;
}

std::vector<ReadAirport> lf_readAll(const std::string& bytes) {
    return lf_readAll(BglStream(bytes));
}

// The one airport of a file made of this record.
AirportFile lf_readOne(const bgl::Airport& airport) {
    const std::vector<ReadAirport> airports = lf_readAll(bgl::airportFile(bgl::airportRecord(airport)));
    // An exception is used because the fatal ASSERT macros work only in functions that return
    // void. It also stops a test whose built record was not recognised as an airport before
    // front() is called on an empty vector.
    if (airports.size() != 1) {
        throw std::runtime_error("expected one airport");
    }
    return airports.front().file;
}

// Keeps the order of file.stands, so a check with ElementsAre also fixes the order in which the
// reader delivers the stands.
std::vector<std::string> lf_ids(const AirportFile& file) {
    std::vector<std::string> ids;
    for (const Stand& stand : file.stands) {
        ids.push_back(stand.id);
    }
    return ids;
}

// Stands hold their radius in nautical miles, while the built records and the XML sources give
// metres.
double lf_radiusM(const Stand& stand) {
    return stand.radius * kMetresPerNm;
}

// ---- The test airport

struct KtstCase {
    std::string name;
    std::string bgl;
    std::string xml;
    double helipadHeadingDeg;  // the compiled value; the v6 file holds its scenery object's 359 degrees
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages. Without it, a struct it cannot print is shown as a dump of its raw bytes.
void PrintTo(const KtstCase& c, std::ostream* os) {
    *os << c.name;
}

// WithParamInterface is added to the fixture instead of using TestWithParam, which already derives
// from Test and would bring in that base a second time.
class KtstAirport : public BglReader, public ::testing::WithParamInterface<KtstCase> {};

double lf_metres(std::string text) {
    // "60F" is in feet, "20.0" in metres.
    if (!text.empty() && text.back() == 'F') {
        text.pop_back();
        // std::stod stops at the first character it cannot use, so without this branch "60F" would
        // pass silently as 60 metres. Here it becomes 60 * 0.3048 = 18.288.
        return std::stod(text) * 0.3048;
    }
    return std::stod(text);
}

TEST_P(KtstAirport, ReadsWhatTheSourceSays) {
    const KtstCase& c = GetParam();
    const fs::path data = fs::path(VLMR_TEST_DATA_DIR) / "bgl";
    pugi::xml_document source;
    ASSERT_TRUE(source.load_file((data / c.xml).c_str()));
    const pugi::xml_node airport = source.child("FSData").child("Airport");

    const std::optional<BglStream> image = BglStream::readFile(data / c.bgl);
    ASSERT_TRUE(image);
    EXPECT_TRUE(lf_hasAirportSection(data / c.bgl));
    const std::vector<ReadAirport> airports = lf_readAll(*image);
    ASSERT_EQ(airports.size(), 1U);
    const ReadAirport& read = airports.front();
    EXPECT_EQ(read.icao, airport.attribute("ident").as_string());
    EXPECT_TRUE(read.longForm);
    EXPECT_EQ(read.file.airport_name, airport.attribute("name").as_string());
    // The source gives the altitude in metres and the reader gives whole feet, so the expected
    // value is converted and rounded to the nearest foot.
    EXPECT_EQ(read.file.altitude, std::lround(airport.attribute("alt").as_double() / 0.3048));
    // The reader keeps no airport position, but the record's position words decode as the stands' do.
    const GeoPosition position =
        lf_bglPosition(image->u32(read.record.offset + 12), image->u32(read.record.offset + 16));
    EXPECT_NEAR(position.latitude, airport.attribute("lat").as_double(), 1e-6);
    EXPECT_NEAR(position.longitude, airport.attribute("lon").as_double(), 1e-6);

    // Helipads first, then the parking positions in file order.
    ASSERT_EQ(read.file.stands.size(), 3U);
    const pugi::xml_node helipad = airport.child("Helipad");
    const Stand& heli = read.file.stands[0];
    EXPECT_EQ(heli.id, "helipad1");
    EXPECT_TRUE(heli.heli);
    EXPECT_FALSE(heli.cargo || heli.ramp);
    EXPECT_NEAR(heli.lat, helipad.attribute("lat").as_double(), 1e-6);
    EXPECT_NEAR(heli.lon, helipad.attribute("lon").as_double(), 1e-6);
    EXPECT_NEAR(lf_radiusM(heli), lf_metres(helipad.attribute("width").as_string()) / 2, 1e-4);
    // A heading of zero is expected as a full turn, 2 pi, and not as 0. The v5 file takes that
    // path, while 358.99475 degrees of the v6 file are simply converted to radians.
    const double expectedHeading =
        c.helipadHeadingDeg == 0.0 ? kTwoPi : c.helipadHeadingDeg * kDegreesToRadians;
    EXPECT_NEAR(heli.heading, expectedHeading, 1e-4);

    const std::map<std::string, std::string> prefixes = {{"GATE", "g"}, {"PARKING", "r"}};
    // Starts at 1 because index 0 is the helipad, which has been checked above.
    std::size_t i = 1;
    for (const pugi::xml_node parking : airport.children("TaxiwayParking")) {
        // Guards the index below: a source with more parking positions than stands fails here
        // instead of reading past the vector.
        ASSERT_LT(i, read.file.stands.size());
        const Stand& stand = read.file.stands[i++];
        SCOPED_TRACE(stand.id);
        // The id is a prefix for the kind of name followed by the number, so a GATE with number 3
        // would be "g3". A name missing from the map makes at() throw and so fails the test,
        // instead of comparing with an empty prefix.
        EXPECT_EQ(stand.id, prefixes.at(parking.attribute("name").as_string()) +
                                parking.attribute("number").as_string());
        EXPECT_NEAR(stand.lat, parking.attribute("lat").as_double(), 1e-6);
        EXPECT_NEAR(stand.lon, parking.attribute("lon").as_double(), 1e-6);
        EXPECT_NEAR(stand.heading, parking.attribute("heading").as_double() * kDegreesToRadians, 1e-6);
        EXPECT_NEAR(lf_radiusM(stand), parking.attribute("radius").as_double(), 1e-4);
        const std::string type = parking.attribute("type").as_string();
        EXPECT_EQ(stand.ramp, type.starts_with("RAMP")) << type;
        EXPECT_FALSE(stand.cargo || stand.heli);
    }
    // An entry that gets skipped for its radius or position leaves a line in this log, so an empty
    // log confirms that nothing in the two files was turned away.
    EXPECT_THAT(g_scanLogLines, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, KtstAirport,
    ::testing::Values(KtstCase{"v5", "KTST_TestAirport_v5.BGL", "KTST_TestAirport_v5.xml", 0.0},
                      KtstCase{"v6", "KTST_TestAirport_v6.bgl", "KTST_TestAirport_v6.xml", 358.99475}),
    CaseName{});

// ---- Values

struct IdentifierCase {
    std::string name;
    std::uint32_t code;
    std::string text;
    bool ok;
};
void PrintTo(const IdentifierCase& c, std::ostream* os) {
    *os << c.name;
}

class Identifiers : public ::testing::TestWithParam<IdentifierCase> {};

TEST_P(Identifiers, DecodeToFourCharactersOnly) {
    // Starts as the opposite of the expected result, so a decoder that leaves the flag untouched
    // fails the check in good and bad cases alike.
    bool ok = !GetParam().ok;
    EXPECT_EQ(lf_decodeIdentifierOrRegionCode(GetParam().code, ok), GetParam().text);
    EXPECT_EQ(ok, GetParam().ok);
}

// The text is held in base 38 above five low bits that do not count. Digit 12 is "A" and digit 1
// is "6", character code 54. The code 38 is 1 * 38 + 0 and gives "6" and a blank, while 37 is
// below 38 and gives no text at all. Text that is not four characters long, or has a blank in it,
// is still returned but with ok false.
INSTANTIATE_TEST_SUITE_P(
    Cases, Identifiers,
    ::testing::Values(IdentifierCase{"Icao", bgl::identifierCode("KTST"), "KTST", true},
                      IdentifierCase{"Digits", bgl::identifierCode("K0Z9"), "K0Z9", true},
                      IdentifierCase{"LowBitsAreNoPart", bgl::identifierCode("EGLL") | 0x1FU, "EGLL", true},
                      IdentifierCase{"DigitOneIsCode54", (((1U * 38 + 12) * 38 + 12) * 38 + 12) << 5U, "6AAA",
                                     true},
                      IdentifierCase{"ThreeCharacters", bgl::identifierCode("EGL"), "EGL", false},
                      IdentifierCase{"FiveCharacters", bgl::identifierCode("EGLLX"), "EGLLX", false},
                      IdentifierCase{"Blank", bgl::identifierCode("EG L"), "EG L", false},
                      IdentifierCase{"SingleDigit", 37U << 5U, "", false},
                      IdentifierCase{"TwoDigits", 38U << 5U, "6 ", false}),
    CaseName{});

struct AltitudeCase {
    std::string name;
    std::int32_t millimetres;
    std::int32_t feet;
};
void PrintTo(const AltitudeCase& c, std::ostream* os) {
    *os << c.name;
}

class Altitudes : public ::testing::TestWithParam<AltitudeCase> {};

TEST_P(Altitudes, AreFeetFromMinus20To10000) {
    EXPECT_EQ(lf_altitudeFeet(GetParam().millimetres), GetParam().feet);
}

// One foot is 304.8 mm and the limits apply to the rounded feet. -6401 mm is -21.0 feet and
// 3048305 mm is 10001.0, each one foot outside, so both give 0. 199339 mm is 653.999 feet, which
// cutting off would turn into 653. The smallest 32-bit value has no positive counterpart, so code
// that negates it in 32 bits would overflow.
INSTANTIATE_TEST_SUITE_P(
    Cases, Altitudes,
    ::testing::Values(AltitudeCase{"BelowSea", -3352, -11}, AltitudeCase{"Lowest", -6096, -20},
                      AltitudeCase{"TooLow", -6401, 0}, AltitudeCase{"Highest", 3048000, 10000},
                      AltitudeCase{"TooHigh", 3048305, 0}, AltitudeCase{"FarTooHigh", 3100000, 0},
                      AltitudeCase{"RoundedToNearest", 199339, 654},
                      AltitudeCase{"Lowest32Bit", std::numeric_limits<std::int32_t>::min(), 0}),
    CaseName{});

TEST(BglValues, PositionsOutsideTheEarthOrInTheNoFlightBoxAreUnusable) {
    EXPECT_TRUE(lf_isUsablePosition({47.46, 8.55}));
    // The limits themselves belong to the Earth: latitude -90 and longitude 180 are accepted, and
    // a tenth of a degree more is not.
    EXPECT_TRUE(lf_isUsablePosition({-90.0, 180.0}));
    EXPECT_FALSE(lf_isUsablePosition({-90.1, 8.55}));
    EXPECT_FALSE(lf_isUsablePosition({47.46, 180.1}));
    EXPECT_FALSE(lf_isUsablePosition({0.0009, 0.05}));
    // The same longitude as the line before, so latitude alone decides: 0.0009 lies inside the box
    // around zero, 0.001 is already outside.
    EXPECT_TRUE(lf_isUsablePosition({0.001, 0.05}));
    // The codes reach far beyond the Earth.
    EXPECT_FALSE(lf_isUsablePosition(lf_bglPosition(0xFFFFFFFFU, 0)));
    EXPECT_FALSE(lf_isUsablePosition(lf_bglPosition(0, 0xFFFFFFFFU)));
}

// ---- Names

TEST_F(BglReader, NameIsItsSizeLessSixCharactersAtMost45WithoutTrailingZeros) {
    // The stated size is 14, so 14 - 6 = 8 characters are taken and the two zeros behind them are
    // not part of the name.
    const std::string eight = bgl::record(0x19, "Zurich A" + std::string(2, '\0'), 14);
    EXPECT_EQ(lf_decodeAirportNAME(BglStream(eight), {0, 0x19, 14}), "Zurich A");
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01";  // 54
    const std::string sixty = bgl::record(0x19, letters);
    // The size of 60 allows 54 characters, and the limit of 45 cuts the name off there.
    EXPECT_EQ(lf_decodeAirportNAME(BglStream(sixty), {0, 0x19, 60}), letters.substr(0, 45));
    const std::string padded = bgl::nameRecord("Basel");
    EXPECT_EQ(lf_decodeAirportNAME(BglStream(padded), {0, 0x19, static_cast<std::int32_t>(padded.size())}),
              "Basel");
    // Windows-1252 text becomes UTF-8.
    const std::string umlaut = bgl::nameRecord("Z\xFCrich");
    EXPECT_EQ(lf_decodeAirportNAME(BglStream(umlaut), {0, 0x19, static_cast<std::int32_t>(umlaut.size())}),
              "Z\xC3\xBCrich");
    // The names above all lie wholly inside their images, so none of them may have taken the path
    // that logs an exception.
    EXPECT_FALSE(logHas("lf_decodeAirportNAMEEXCEPTION"));
}

TEST_F(BglReader, NameRunningPastTheEndGivesWhatIsThere) {
    // 60 words, so that the size check lets the name through; the name claims 45 bytes at the very end.
    std::string bytes(240, 'x');
    // The six header bytes replace six others, so the image stays at 240 bytes. The text starts at
    // 226, which leaves 240 - 226 = 14 of the 45 claimed characters. They are returned, and the
    // exception met on the way is logged rather than passed on.
    bytes.replace(220, 6, bgl::u16(0x19) + bgl::i32(51));
    EXPECT_EQ(lf_decodeAirportNAME(BglStream(bytes), {220, 0x19, 51}), std::string(14, 'x'));
    EXPECT_TRUE(logHas("lf_decodeAirportNAMEEXCEPTION"));
}

TEST_F(BglReader, NameOfAFileOfTenWordsOrFewerIsOutOfRange) {
    // A name of 45 characters needs (45 - 2) / 4 = 10 words before the check lets it be read at all.
    const std::string text = "Kloten Airport Zurich Switzerland Europe";
    const std::string name = bgl::u16(0x19) + bgl::i32(51) + text;
    // Forty bytes are exactly 10 words. The check wants more than that, so the name is refused
    // before a character is read, with its own message and without an exception.
    EXPECT_EQ(lf_decodeAirportNAME(BglStream(name.substr(0, 40)), {0, 0x19, 51}), "");
    EXPECT_TRUE(logHas("! o3: 0 of d out of range nrDWORDS: 10"));
    EXPECT_FALSE(logHas("lf_decodeAirportNAMEEXCEPTION"));
    // One more word, 11 in all, passes the check. The text then runs into the end of the image
    // after 44 - 6 = 38 characters, and those are kept.
    EXPECT_EQ(lf_decodeAirportNAME(BglStream(name.substr(0, 44)), {0, 0x19, 51}), text.substr(0, 38));
    EXPECT_TRUE(logHas("lf_decodeAirportNAMEEXCEPTION"));
}

// The names are written into one airport in this order, and airportName is what remains after the
// last of them.
struct NamesCase {
    std::string name;
    std::vector<std::string> names;
    std::string airportName;
};
void PrintTo(const NamesCase& c, std::ostream* os) {
    *os << c.name;
}

class AirportNames : public BglReader, public ::testing::WithParamInterface<NamesCase> {};

TEST_P(AirportNames, DifferentNamesCancelEachOther) {
    std::string subRecords;
    for (const std::string& name : GetParam().names) {
        subRecords += bgl::nameRecord(name);
    }
    EXPECT_EQ(lf_readOne(bgl::airport(subRecords)).airport_name, GetParam().airportName);
}

// A second, different name empties the one already held, while an equal one leaves it alone. An
// emptied name looks the same as one not yet set, so in "ThirdAfterTwo" the third name is taken:
// Kloten, then nothing, then Basel.
INSTANTIATE_TEST_SUITE_P(Cases, AirportNames,
                         ::testing::Values(NamesCase{"None", {}, ""}, NamesCase{"One", {"Kloten"}, "Kloten"},
                                           NamesCase{"SameTwice", {"Kloten", "Kloten"}, "Kloten"},
                                           NamesCase{"TwoDifferent", {"Kloten", "Zurich"}, ""},
                                           NamesCase{
                                               "ThirdAfterTwo", {"Kloten", "Zurich", "Basel"}, "Basel"}),
                         CaseName{});

// ---- Helipads

TEST_F(BglReader, HelipadIsHalfItsWidthAndAFullTurnForNoHeading) {
    // The second helipad repeats the position of the first and is dropped in spite of its other
    // width and heading. It uses up no number, so the third one becomes helipad2.
    const AirportFile file = lf_readOne(bgl::airport(
        bgl::nameRecord("Heli") + bgl::helipadRecord(47.46, 8.55, 30.0F, 0.0F) +
        bgl::helipadRecord(47.46, 8.55, 20.0F, 10.0F) + bgl::helipadRecord(47.47, 8.56, 20.0F, 45.0F)));
    ASSERT_THAT(lf_ids(file), ElementsAre("helipad1", "helipad2"));
    const Stand& first = file.stands[0];
    // A width of 30 m gives a radius of 15 m, and 15 / 1852 is about 0.0081 nautical miles.
    EXPECT_NEAR(first.radius, 0.0081, 0.00001);
    EXPECT_DOUBLE_EQ(lf_radiusM(first), 15.0);
    EXPECT_DOUBLE_EQ(first.heading, kTwoPi);
    EXPECT_TRUE(first.heli);
    EXPECT_FALSE(first.cargo || first.ramp);
    EXPECT_NEAR(file.stands[1].heading, 45.0 * kDegreesToRadians, 1e-9);
    // The airport name can appear in this message because the name record comes before the
    // helipads in the built airport.
    EXPECT_THAT(g_scanLogLines, ElementsAre("double helipad Heli (skipped) " +
                                            lf_positionText({file.stands[0].lat, file.stands[0].lon})));
}

TEST_F(BglReader, UnusableHelipadIsSkippedWithItsPosition) {
    // The first position lies in the box around zero where no stand is accepted. The good helipad
    // behind it still gets number 1, so numbers are given to accepted helipads and not to records.
    const AirportFile file = lf_readOne(bgl::airport(bgl::helipadRecord(0.0005, 0.01, 30.0F, 0.0F) +
                                                     bgl::helipadRecord(47.46, 8.55, 30.0F, 0.0F)));
    EXPECT_THAT(lf_ids(file), ElementsAre("helipad1"));
    ASSERT_EQ(g_scanLogLines.size(), 1U);
    EXPECT_THAT(g_scanLogLines[0],
                ::testing::StartsWith("lat/lon helipad incorrect (skipped): 0.000500,0.0100"));
}

TEST_F(BglReader, HelipadNumbersAndPositionsStartAgainWithEachAirport) {
    // Both airports use the same position. It counts as a double inside LSZH, but must not be held
    // against the helipad of LSGG.
    const std::string helipad = bgl::helipadRecord(47.46, 8.55, 30.0F, 0.0F);
    const std::vector<ReadAirport> airports =
        lf_readAll(bgl::airportFile(bgl::airportRecord(bgl::airport(helipad + helipad, "LSZH")) +
                                    bgl::airportRecord(bgl::airport(helipad, "LSGG"))));
    ASSERT_EQ(airports.size(), 2U);
    EXPECT_THAT(lf_ids(airports[0].file), ElementsAre("helipad1"));
    EXPECT_THAT(lf_ids(airports[1].file), ElementsAre("helipad1"));
    // After giving out helipad1 the counter stands at 2, the next number. A value carried over
    // from the first airport would be higher.
    EXPECT_EQ(airports[1].reading.helipadCounter, 2);
}

TEST_F(BglReader, NothingAfterTheFirstParkingListIsRead) {
    // The first parking list of the matching form ends the reading of the airport, so sub-records
    // matter by their order: a helipad, a name or a second list behind it leaves no trace in the
    // result.
    const AirportFile file = lf_readOne(bgl::airport(
        bgl::parkingList(true, {bgl::parking(1)}) + bgl::helipadRecord(47.46, 8.55, 30.0F, 0.0F) +
        bgl::nameRecord("Late") + bgl::parkingList(true, {bgl::parking(2)})));
    EXPECT_THAT(lf_ids(file), ElementsAre("g1"));
    EXPECT_EQ(file.airport_name, "");
}

// ---- Parking positions, in both forms of the record

class ParkingForms : public BglReader, public ::testing::WithParamInterface<bool> {
  protected:
    static bgl::Airport airport(const std::string& subRecords) {
        bgl::Airport airport = bgl::airport(subRecords);
        airport.longForm = GetParam();
        return airport;
    }
    static AirportFile read(const std::vector<bgl::Parking>& entries) {
        return lf_readOne(airport(bgl::parkingList(GetParam(), entries)));
    }
};

TEST_P(ParkingForms, SharedIdsGoToTheLargestFirstThenByLetter) {
    // Three entries share number 5. The largest, 30 m, keeps the plain g5, 25 m becomes g5a and 20
    // m g5b, whatever their order in the file. The single number 6 gets no letter.
    const AirportFile file = read(
        {bgl::parking(5, 20.0F), bgl::parking(6, 22.0F), bgl::parking(5, 30.0F), bgl::parking(5, 25.0F)});
    std::map<std::string, double> radii;
    for (const Stand& stand : file.stands) {
        // Rounded to a tenth of a metre, so that the conversion to nautical miles and back does
        // not upset the exact comparison of the maps.
        radii[stand.id] = std::round(lf_radiusM(stand) * 10.0) / 10.0;
        EXPECT_FALSE(stand.duplicateName) << stand.id;
    }
    EXPECT_EQ(radii,
              (std::map<std::string, double>{{"g5", 30.0}, {"g5a", 25.0}, {"g5b", 20.0}, {"g6", 22.0}}));
}

// Letters go by size, but the stands themselves stay in file order. Of number 5, entry 4 with 25 m
// gets g5, and entries 0 and 2, both 20 m, get g5a and g5b in the order they stand in the file. An
// unstable sort could swap these two.
TEST_P(ParkingForms, StandsOfEqualSizeKeepTheirFileOrder) {
    std::vector<bgl::Parking> entries = {bgl::parking(5, 20.0F), bgl::parking(7, 20.0F),
                                         bgl::parking(5, 20.0F), bgl::parking(7, 30.0F),
                                         bgl::parking(5, 25.0F)};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].lat = 47.0 + 0.001 * static_cast<double>(i);  // tells the entries apart
    }
    const AirportFile file = read(entries);
    std::vector<std::string> byEntry;
    for (const Stand& stand : file.stands) {
        // Turns the latitude back into the index of the entry: 47.003 gives 3.
        byEntry.push_back(fmt::format("{}:{}", std::lround((stand.lat - 47.0) * 1000.0), stand.id));
    }
    EXPECT_THAT(byEntry, ElementsAre("0:g5a", "1:g7a", "2:g5b", "3:g7", "4:g5"));
}

TEST_P(ParkingForms, AnEighthSharedIdIsSkipped) {
    std::vector<bgl::Parking> entries;
    for (int i = 0; i < 8; ++i) {
        // Radii run from 10 to 17 m in file order, so the eighth entry is also the largest.
        entries.push_back(bgl::parking(5, 10.0F + static_cast<float>(i)));
    }
    const AirportFile file = read(entries);
    EXPECT_THAT(lf_ids(file),
                ::testing::UnorderedElementsAre("g5", "g5a", "g5b", "g5c", "g5d", "g5e", "g5f"));
    // The eighth entry is turned away as it is met, before the sizes are compared. So its 17 m
    // does not win the plain id, which goes to the 16 m of the seventh entry.
    EXPECT_DOUBLE_EQ(lf_radiusM(*std::find_if(file.stands.begin(), file.stands.end(),
                                              [](const Stand& s) { return s.id == "g5"; })),
                     16.0);
    EXPECT_THAT(g_scanLogLines, ElementsAre("===> Warning more then 6 the same ids g5, in test.bgl"));
}

TEST_P(ParkingForms, TypeGivesTheKindAndOnlyTypes1To11AreRead) {
    // The parking number tells which entry a stand came from. Types 0 and 12, numbers 1 and 8, are
    // missing from the result, and they are passed over without a log line.
    const AirportFile file =
        read({bgl::parking(1, 20.0F, 0), bgl::parking(2, 20.0F, 1), bgl::parking(3, 20.0F, 5),
              bgl::parking(4, 20.0F, 7), bgl::parking(5, 20.0F, 8), bgl::parking(6, 20.0F, 9),
              bgl::parking(7, 20.0F, 11), bgl::parking(8, 20.0F, 12)});
    ASSERT_THAT(lf_ids(file), ElementsAre("g2", "g3", "g4", "g5", "g6", "g7"));
    // Each pair is cargo, then ramp, in the order of the types 1, 5, 7, 8, 9 and 11. Type 5 is the
    // one that sets both.
    const std::vector<std::pair<bool, bool>> kinds = {{false, true},  {true, true},   {false, true},
                                                      {false, false}, {false, false}, {false, false}};
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(std::make_pair(file.stands[i].cargo, file.stands[i].ramp), kinds[i]) << file.stands[i].id;
        EXPECT_FALSE(file.stands[i].heli);
    }
    EXPECT_THAT(g_scanLogLines, IsEmpty());
}

TEST_P(ParkingForms, RadiusMustLieBetween1And200Metres) {
    // Both limits are excluded: 200.0 and 1.0 are refused, 199.9 and 1.1 accepted. Comparisons
    // with NaN are false, so a check that asked only whether the radius is too small or too large
    // would let the last entry in.
    const AirportFile file =
        read({bgl::parking(1, 200.0F), bgl::parking(2, 199.9F), bgl::parking(3, 1.0F), bgl::parking(4, 1.1F),
              bgl::parking(5, std::numeric_limits<float>::quiet_NaN())});
    EXPECT_THAT(lf_ids(file), ElementsAre("g2", "g4"));
    EXPECT_THAT(g_scanLogLines, ElementsAre("skipped position with radius 200.0 meters, in test.bgl",
                                            "skipped position with radius 1.0 meters, in test.bgl",
                                            "skipped position with radius NAN meters, in test.bgl"));
}

TEST_P(ParkingForms, UnusablePositionIsSkippedWithIt) {
    bgl::Parking nowhere = bgl::parking(1);
    nowhere.lat = 0.0;
    nowhere.lon = 0.0;
    // The stand behind the unusable one must still be found, so a bad position costs one entry and
    // not the rest of the list.
    const AirportFile file = read({nowhere, bgl::parking(2)});
    EXPECT_THAT(lf_ids(file), ElementsAre("g2"));
    EXPECT_THAT(g_scanLogLines, ElementsAre("lat/lon: 0.000000,0.000000, incorrect (skipped) "));
}

TEST_P(ParkingForms, EntriesAreFoundPastTheirAirlineCodes) {
    bgl::Parking withCodes = bgl::parking(1, 18.0F);
    withCodes.headingDeg = 0.0F;
    // Airline codes make the entry longer. If the reader stepped by a fixed size it would take the
    // second entry from the wrong bytes, and its radius, heading and position below would not
    // match.
    withCodes.airlines = {"BAW", "AAL"};
    bgl::Parking letter = bgl::parking(3, 25.0F);
    // Name codes from 12 on are letters, so 14 gives "C" and the id C3.
    letter.nameCode = 14;
    letter.headingDeg = 180.0F;
    const AirportFile file = read({withCodes, letter});
    ASSERT_THAT(lf_ids(file), ElementsAre("g1", "C3"));
    EXPECT_DOUBLE_EQ(file.stands[0].heading, kTwoPi);
    EXPECT_NEAR(lf_radiusM(file.stands[1]), 25.0, 1e-9);
    EXPECT_NEAR(file.stands[1].heading, kPi, 1e-9);
    EXPECT_NEAR(file.stands[1].lat, 47.46, 1e-6);
    EXPECT_NEAR(file.stands[1].lon, 8.55, 1e-6);
}

TEST_P(ParkingForms, TheListOfTheOtherFormIsPassedOver) {
    // The list of the other form comes first and must not end the reading, as a list of the
    // matching form does.
    const AirportFile file = lf_readOne(airport(bgl::parkingList(!GetParam(), {bgl::parking(1)}) +
                                                bgl::parkingList(GetParam(), {bgl::parking(2)})));
    EXPECT_THAT(lf_ids(file), ElementsAre("g2"));
}

INSTANTIATE_TEST_SUITE_P(Forms, ParkingForms, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& form) {
                             return std::string(form.param ? "Long" : "Short");
                         });

TEST(ParkingNames, PrefixesByNameCode) {
    // Codes 1 to 10 have prefixes of their own, while 0 and 11 have none. From 12 on the prefix is
    // the character with the code plus 53: 12 gives 65, "A", and 37 gives 90, "Z". The rule simply
    // runs on past the alphabet, so 38 gives 91, "[", and 63 gives 116, "t".
    const std::vector<std::pair<int, std::string>> cases = {
        {0, ""},   {1, "r"},   {2, "p"},  {3, "np"}, {4, "ep"}, {5, "sep"}, {6, "sp"}, {7, "swp"},
        {8, "wp"}, {9, "nwp"}, {10, "g"}, {11, ""},  {12, "A"}, {37, "Z"},  {38, "["}, {63, "t"}};
    for (const auto& [code, prefix] : cases) {
        EXPECT_EQ(lf_parkingNamePrefix(static_cast<std::uint8_t>(code)), prefix) << code;
    }
}

// ---- Sections and damaged layouts

std::string lf_oneAirport(const std::string& ident = "KTST") {
    return bgl::airportRecord(bgl::airport(bgl::parkingList(true, {bgl::parking(1)}), ident));
}

struct QuickTestCase {
    std::string name;
    std::string bytes;
    bool airport;
};
void PrintTo(const QuickTestCase& c, std::ostream* os) {
    *os << c.name;
}

class QuickTest : public BglReader, public ::testing::WithParamInterface<QuickTestCase> {};

TEST_P(QuickTest, LooksAtHeaderAndSectionTableOnly) {
    // The same bytes are checked once from disk and once from memory, because the two overloads
    // have to agree on each layout.
    bgl::writeBgl("x.bgl", GetParam().bytes);
    EXPECT_EQ(lf_hasAirportSection(fs::path("x.bgl")), GetParam().airport);
    EXPECT_EQ(lf_hasAirportSection(BglStream(GetParam().bytes)), GetParam().airport);
}

std::string lf_withCount(std::uint32_t count) {
    std::string bytes = bgl::airportFile(lf_oneAirport());
    // The number of sections is the 32-bit word at byte 20 of the header. The table itself stays
    // as it is, so count and contents no longer agree.
    bytes.replace(20, 4, bgl::u32(count));
    return bytes;
}

// Fifty-nine sections of another type, then the airport section.
std::string lf_manySections() {
    std::vector<bgl::Section> sections(59, bgl::section("", 0x25));
    sections.push_back(bgl::section(lf_oneAirport()));
    return bgl::file(sections);
}

// The table starts at byte 56 with 20 bytes per entry, and the file has to go on behind it: one
// entry ends at 76 and sixty at 1256, and files cut there give false. A count of 0xFFFFFFFF would,
// worked out in 32 bits, put the end of the table at 56 - 20 = 36, apparently inside the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuickTest,
    ::testing::Values(
        QuickTestCase{"Airport", bgl::airportFile(lf_oneAirport()), true},
        QuickTestCase{"FlagsNotLookedAt", bgl::file({bgl::section(lf_oneAirport(), 3, 0x10001)}), true},
        QuickTestCase{"OtherSectionsOnly", bgl::file({bgl::section(lf_oneAirport(), 0x25)}), false},
        QuickTestCase{"SecondSection", bgl::file({bgl::section("", 0x25), bgl::section(lf_oneAirport())}),
                      true},
        QuickTestCase{"NoSection", lf_withCount(0), false},
        QuickTestCase{"TablePastTheEnd", lf_withCount(1000000), false},
        QuickTestCase{"CountWrapsAround", lf_withCount(0xFFFFFFFFU), false},
        QuickTestCase{"TableEndsAtTheEnd", bgl::file({bgl::section("")}).substr(0, 76), false},
        QuickTestCase{"ShorterThanTheHeader", bgl::airportFile(lf_oneAirport()).substr(0, 55), false},
        QuickTestCase{"FourteenBytes", std::string(14, '\3'), false}, QuickTestCase{"Empty", "", false},
        // A table longer than the first read of the file.
        QuickTestCase{"SixtiethSection", lf_manySections(), true},
        QuickTestCase{"SixtiethSectionCut", lf_manySections().substr(0, 56 + 60 * 20), false}),
    CaseName{});

TEST_F(BglReader, MissingFileHasNoAirportSection) {
    EXPECT_FALSE(lf_hasAirportSection(fs::path("missing.bgl")));
}

TEST_F(BglReader, FlaggedSectionIsNotRead) {
    // The quick test accepts a section with these flags, but the walk leaves it out. The flagged
    // section is put first, since the walk of the accepted one runs on to the end of the file and
    // would reach records lying behind it.
    const std::vector<ReadAirport> airports = lf_readAll(
        bgl::file({bgl::section(lf_oneAirport("LSZH"), 3, 0x10001), bgl::section(lf_oneAirport("LSGG"))}));
    ASSERT_EQ(airports.size(), 1U);
    EXPECT_EQ(airports[0].icao, "LSGG");
}

TEST_F(BglReader, RecordsAreWalkedToTheEndOfTheFile) {
    // The second subsection of an airport section follows the first; an identifier of three characters is
    // no airport, and records of other kinds are passed over by their size.
    const std::vector<ReadAirport> airports =
        lf_readAll(bgl::airportFile(lf_oneAirport("LSZH") + bgl::record(0x99, std::string(30, 'x')) +
                                    lf_oneAirport("LSZ") + lf_oneAirport("LSGG")));
    ASSERT_EQ(airports.size(), 2U);
    EXPECT_EQ(airports[0].icao, "LSZH");
    EXPECT_EQ(airports[1].icao, "LSGG");
}

// The walk of each section runs to the end of the file: the walks of two sections meet, and a thousand
// section entries may name one subsection. Each airport is read once all the same (not once per walk).
TEST_F(BglReader, EachAirportRecordIsReadOncePerFile) {
    std::vector<std::string> icaos;
    for (const ReadAirport& read :
         lf_readAll(bgl::file({bgl::section(lf_oneAirport("LSZH")), bgl::section(lf_oneAirport("LSGG"))}))) {
        icaos.push_back(read.icao);
    }
    EXPECT_THAT(icaos, ElementsAre("LSZH", "LSGG"));

    constexpr std::uint32_t kEntries = 1000;
    std::vector<bgl::Section> sections(kEntries, bgl::section(""));
    sections.front() = bgl::section(lf_oneAirport("EDDF"));
    for (bgl::Section& repeated : sections) {
        // The table of 1000 entries ends at 56 + 20000 = 20056, where that header begins. Without
        // a record of what has been read, the airport would be returned once for each of the 1000
        // entries.
        repeated.subsectionOffset = 56 + 20 * kEntries;  // the first section's subsection header
    }
    EXPECT_EQ(lf_readAll(bgl::file(sections)).size(), 1U);
}

// A file of one airport whose section gives these offsets instead of the right ones.
std::string lf_withOffsets(std::optional<std::uint32_t> subsection, std::optional<std::uint32_t> records) {
    bgl::Section section = bgl::section(lf_oneAirport());
    // An empty optional leaves the offset to the builder, so a case can spoil one of the two and
    // keep the other right.
    section.subsectionOffset = subsection;
    section.recordsOffset = records;
    return bgl::file({section});
}

struct LayoutCase {
    std::string name;
    std::string bytes;
    std::vector<std::string> airports;  // what is read before the walk ends
};
void PrintTo(const LayoutCase& c, std::ostream* os) {
    *os << c.name;
}

// Layouts that stop the walk quietly: what was read before that point is kept and no exception
// leaves lf_readAll. DamagedLayouts holds the ones that throw.
class EndingLayouts : public BglReader, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(EndingLayouts, EndTheWalkWithoutAnError) {
    std::vector<std::string> icaos;
    for (const ReadAirport& airport : lf_readAll(GetParam().bytes)) {
        icaos.push_back(airport.icao);
    }
    EXPECT_EQ(icaos, GetParam().airports);
}

std::string lf_withHeaderSize(std::uint32_t size) {
    std::string bytes = bgl::airportFile(lf_oneAirport());
    // The word at byte 4 gives the size of the header. The builder's table starts at byte 56, so
    // 0x39, which is 57, is off by one, and that is enough for nothing to be read.
    bytes.replace(4, 4, bgl::u32(size));
    return bytes;
}

// Offsets count in whole words: 79 / 4 is 19 and leads back to byte 76, and 95 / 4 is 23 and leads
// to 92, so both airports are still found. Records with size 0 or 3 hold no whole word and would
// keep the walk on the spot, and -8 would send it backwards. It ends there, keeping LSZH and not
// reaching LSGG.
INSTANTIATE_TEST_SUITE_P(
    Cases, EndingLayouts,
    ::testing::Values(LayoutCase{"Whole", bgl::airportFile(lf_oneAirport()), {"KTST"}},
                      LayoutCase{"OtherHeaderSize", lf_withHeaderSize(0x39), {}},
                      LayoutCase{"TablePastTheEnd", lf_withCount(1000), {}},
                      LayoutCase{"RecordsBeyondTheEnd", lf_withOffsets({}, 100000), {}},
                      // The subsection header lies at byte 76 and the records at byte 92.
                      LayoutCase{"OffsetsInsideTheirWord", lf_withOffsets(79, {}), {"KTST"}},
                      LayoutCase{"RecordsOffsetInsideItsWord", lf_withOffsets({}, 95), {"KTST"}},
                      LayoutCase{"ZeroSizeRecord",
                                 bgl::airportFile(lf_oneAirport("LSZH") + bgl::record(0x99, "xx", 0) +
                                                  lf_oneAirport("LSGG")),
                                 {"LSZH"}},
                      LayoutCase{"NegativeSizeRecord",
                                 bgl::airportFile(lf_oneAirport("LSZH") + bgl::record(0x99, "xx", -8) +
                                                  lf_oneAirport("LSGG")),
                                 {"LSZH"}},
                      LayoutCase{"SizeBelowAWord",
                                 bgl::airportFile(lf_oneAirport("LSZH") + bgl::record(0x99, "xx", 3) +
                                                  lf_oneAirport("LSGG")),
                                 {"LSZH"}}),
    CaseName{});

TEST_F(BglReader, SubRecordOfNoSizeEndsItsAirport) {
    // What was read before the empty sub-record is kept, here the helipad, while the parking list
    // behind it is not reached.
    const AirportFile file =
        lf_readOne(bgl::airport(bgl::helipadRecord(47.46, 8.55, 30.0F, 0.0F) + bgl::record(0x99, "xx", 0) +
                                bgl::parkingList(true, {bgl::parking(1)})));
    EXPECT_THAT(lf_ids(file), ElementsAre("helipad1"));
}

TEST_F(BglReader, SubRecordsEndWithTheRecordsLastWholeWord) {
    // The long form's sub-records start at byte 60: a record of 62 or 63 bytes has 15 words and no room
    // for them, one of 64 bytes holds the start of its parking list.
    const std::vector<std::pair<std::int32_t, std::vector<std::string>>> cases = {
        {40, {}}, {62, {}}, {63, {}}, {64, {"g1"}}};
    for (const auto& [size, ids] : cases) {
        bgl::Airport airport = bgl::airport(bgl::parkingList(true, {bgl::parking(1)}));
        // This changes the size the record states and not its bytes. With 64 the list begins
        // inside the stated size, and its entry is read although it lies beyond it.
        airport.size = size;
        EXPECT_EQ(lf_ids(lf_readOne(airport)), ids) << size;
    }
}

// Builds the layout from its short name, so that the name can also serve as the name of the test.
// A name not compared below, such as "truncated", falls through to the file cut at its end.
std::string lf_damaged(const std::string& what) {
    if (what == "subsection") {
        // A subsection offset far past the end throws, unlike a records offset past the end, which
        // ends the walk quietly in EndingLayouts.
        return lf_withOffsets(0xFFFFFFF0U, {});
    }
    if (what == "count") {
        // The list states 40 entries but holds one, so the reader runs out of file while looking
        // for the others.
        return bgl::airportFile(
            bgl::airportRecord(bgl::airport(bgl::parkingList(true, {bgl::parking(1)}, std::uint16_t{40}))));
    }
    if (what == "helipad") {
        // The helipad says it is there, but the file ends after its header.
        const std::string record =
            bgl::airportRecord(bgl::airport(bgl::helipadRecord(47.46, 8.55, 30.0F, 0.0F)));
        return bgl::airportFile(record).substr(0, bgl::airportFile(record).size() - 28);
    }
    if (what == "record") {
        // An airport record that claims more than the file holds.
        bgl::Airport airport = bgl::airport(bgl::nameRecord("Kloten"));
        airport.size = 4000;
        return bgl::airportFile(bgl::airportRecord(airport));
    }
    // The last parking entry loses its latitude and the word after it.
    return bgl::airportFile(lf_oneAirport()).substr(0, bgl::airportFile(lf_oneAirport()).size() - 8);
}

class DamagedLayouts : public BglReader, public ::testing::WithParamInterface<std::string> {};

TEST_P(DamagedLayouts, ThrowOutOfRangeInsteadOfReadingPastTheEnd) {
    // The exception passes through lf_readAll, so airports read before the damage are lost to the
    // caller as well.
    EXPECT_THROW(lf_readAll(lf_damaged(GetParam())), std::out_of_range);
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedLayouts,
                         ::testing::Values("subsection", "count", "helipad", "record", "truncated"),
                         [](const ::testing::TestParamInfo<std::string>& layout) { return layout.param; });

TEST(BglStreamReads, StopAtTheEndOfTheImage) {
    const BglStream image(std::string("\x01\x02\x03\x04\x05", 5));
    EXPECT_EQ(image.size(), 8U);  // padded to whole words
    EXPECT_EQ(image.u32(0), 0x04030201U);
    EXPECT_EQ(image.u32(4), 0x05U);
    EXPECT_EQ(image.u16(6), 0U);
    // Four bytes from offset 5 would end at 9, one past the padded size of 8. The padding itself
    // may be read and is zero, as the two reads before this show.
    EXPECT_THROW(static_cast<void>(image.u32(5)), std::out_of_range);
    EXPECT_THROW(static_cast<void>(image.u8(8)), std::out_of_range);
    // Adding 4 to this offset wraps around to 2, so a check that compared offset plus length with
    // the size would let it through.
    EXPECT_THROW(static_cast<void>(image.u32(std::numeric_limits<std::size_t>::max() - 1)),
                 std::out_of_range);
    // Unlike the reads of single values, this one shortens the range to what exists: bytes 6 and 7
    // here, and nothing when the start is already past the end.
    EXPECT_EQ(image.bytesUpTo(6, 10).size(), 2U);
    EXPECT_TRUE(image.bytesUpTo(9, 1).empty());
}

}  // namespace
}  // namespace orv::test
