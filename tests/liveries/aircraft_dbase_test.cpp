/*
 * Checks how the data base gets from a served package into the global tables: download, unzip, XML
 * parsing, unscrambling of the codes and storing. Most tests describe a small data base in lines,
 * let the fixture serve it, call gf_readDbase and then compare the tables and the log. A bad entry
 * is logged and skipped; a required section without a usable code, or a document that is no XML,
 * raises a user error, and a package that cannot be had raises a system error. The tables are
 * shared global state which a read empties first, so serving must come before reading.
 */
#include "liveries/aircraft_dbase.h"

#include <cmath>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/errors.h"
#include "dbase_fixture.h"
#include "liveries/scrambled_codes.h"
#include "support/case_name.h"
#include "support/sample_dbase.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Half a wingspan in nautical miles: the factor is 1/1852, as a nautical mile has 1852 metres. For
// 64.4 m this gives 32.2 m or about 0.0174 nautical miles. The map of spans is compared with exact
// equality further down, so another order of the multiplications could fail there in the last bit.
double half(double metres) {
    return metres * 0.5 * 0.0005399568034557236;
}

CodeSet codes(std::initializer_list<const char*> list) {
    return CodeSet(list.begin(), list.end());
}

// ---- the whole data base

TEST_F(DbaseTest, SamplePackageFromTheSiteFillsEveryTable) {
    m_server.serve("/dbase.zip", readFile(sampleDbaseZip()));
    // The expected numbers come from the description of the sample and not from constants, so the
    // sample can grow without a change here. An error in parsing it would make them wrong, hence
    // the assertion before they are used.
    const dbase::ParsedDescription parsed = dbase::parseDescription(readFile(sampleDbaseDescription()));
    ASSERT_THAT(parsed.errors, IsEmpty());
    const dbase::Description& d = parsed.description;

    EXPECT_TRUE(gf_readDbase());
    EXPECT_THAT(m_server.requestedPaths(), ElementsAre("/dbase.zip"));
    // After a good read neither the document nor the package is left behind. After a read that
    // stops at an empty section the document does stay.
    EXPECT_FALSE(fs::exists(gf_dbaseFilePath()));
    EXPECT_FALSE(fs::exists("dbase.zip"));

    // Counts the types that have the given category bit; 0 stands for the cargo flag, which is
    // kept apart from the bits. A type with two categories counts in both, just as it is stored in
    // both tables.
    const auto countOf = [&](unsigned bit) {
        return static_cast<std::size_t>(std::count_if(
            d.types.begin(), d.types.end(),
            [&](const dbase::TypeEntry& t) { return bit == 0 ? t.cargo : (t.categories & bit) != 0; }));
    };
    EXPECT_EQ(g_knownTypes.size(), d.types.size());
    EXPECT_EQ(g_highPerfTypes.size(), countOf(dbase::kHighPerf));
    EXPECT_EQ(g_heavyTypes.size(), countOf(dbase::kHeavy));
    EXPECT_EQ(g_largeTypes.size(), countOf(dbase::kLarge));
    EXPECT_EQ(g_buzjetTypes.size(), countOf(dbase::kBuzjet));
    EXPECT_EQ(g_rotorcraftTypes.size(), countOf(dbase::kRotorcraft));
    EXPECT_EQ(g_cargoTypes.size(), countOf(0));
    EXPECT_EQ(g_similarGroups.size(), d.similarGroups.size());
    EXPECT_EQ(g_icaoAirlines.size(), d.airlines.size());
    EXPECT_EQ(g_cargoOperators.size(), d.cargoOperators.size());
    EXPECT_EQ(g_publisherGroups.size(), d.publishers.size());
    EXPECT_EQ(g_halfWingspans.size(), d.types.size());
    EXPECT_EQ(g_modelFixes.size(), d.fixes.size());
    EXPECT_EQ(g_simaddonAirports.size(), d.simaddons.size());
    EXPECT_EQ(g_thirdparties.size(), d.thirdparties.size());
    // 79.75 m is the widest span of the sample, which makes a half of about 0.0215 nautical miles.
    EXPECT_DOUBLE_EQ(g_maxHalfWingspanNm, half(79.75));
    EXPECT_DOUBLE_EQ(g_halfWingspans.at("B748"), half(68.4));

    // Every record comes back as it was described, through the scramble and the file.
    ASSERT_GT(d.registrations.size(), 2000U);
    // Equal sizes together with the look-up of each described registration prove that no record is
    // missing and none was added.
    ASSERT_EQ(g_dbaseRecords.size(), d.registrations.size());
    for (const dbase::RegEntry& r : d.registrations) {
        const auto it = g_dbaseRecords.find(r.registration);
        // Has to stop the test, because the next line reads through the iterator.
        ASSERT_NE(it, g_dbaseRecords.end()) << r.registration;
        EXPECT_EQ(it->second.record(), (DbaseRecord{r.airline, r.type, r.operatorCode, r.cargo}))
            << r.registration;
    }
    EXPECT_TRUE(logHas(fmt::format("{} dbase records read", d.registrations.size())));
    EXPECT_TRUE(logHas("   4 fixes"));
    EXPECT_THAT(logLines(), Not(Contains(::testing::StartsWith("===> "))));
}

TEST_F(DbaseTest, EveryTableOfASmallDataBase) {
    // The lines add to the minimal data base, which is where F16, CL60, EGLL and FDX in the
    // expected tables come from. B752 has two categories, A10 has no span, B744 gets a second
    // span, and one publisher line is given twice, so each table meets an awkward entry.
    readFrom(std::string(kMinimalDbase) + R"(
type B752 large+heavy 38.05
type A10 highperf+rotorcraft -
wingspan B744 70.0
similar B744 A320 C172
similar EC35
publisher Zeta,Z
publisher Alpha, A ,,
publisher Zeta,Z
fix A32N A320
thirdparty Fly Tampa = EHAM 230,OMDB 250
simaddon EHAM
reg D-AIZA DLH A320
reg 9H-QAA KLM A320 opr=BAW cargo
reg N12A PVT C172
)");
    EXPECT_EQ(g_knownTypes, codes({"A10", "A320", "B744", "B752", "C172", "CL60", "EC35", "F16"}));
    EXPECT_EQ(g_largeTypes, codes({"A320", "B752"}));
    EXPECT_EQ(g_heavyTypes, codes({"B744", "B752"}));
    EXPECT_EQ(g_buzjetTypes, codes({"CL60"}));
    EXPECT_EQ(g_rotorcraftTypes, codes({"A10", "EC35"}));
    EXPECT_EQ(g_highPerfTypes, codes({"A10", "F16"}));
    EXPECT_EQ(g_cargoTypes, codes({"B744"}));
    // The members of a similar group come back in the order of their codes, although the line
    // starts with B744. Publisher names keep the order of their line instead: Alpha stays ahead of
    // A.
    EXPECT_EQ(g_similarGroups, (CodeGroups{{"A320", "B744", "C172"}, {"EC35"}}));
    EXPECT_EQ(g_icaoAirlines, codes({"BAW", "DLH", "FDX", "KLM", "PVT", "ZZZ"}));
    EXPECT_EQ(g_cargoOperators, codes({"FDX"}));
    // Sorted by the whole names text, the same text once; an empty name between two commas stays.
    EXPECT_EQ(g_publisherGroups, (CodeGroups{{"Alpha", "A", ""}, {"Zeta", "Z"}}));

    const std::map<std::string, double, std::less<>> spans = {
        {"A320", half(35.8)}, {"B744", half(64.4)}, {"B752", half(38.05)}, {"C172", half(11.0)},
        {"CL60", half(19.6)}, {"EC35", half(10.2)}, {"F16", half(9.96)},
    };
    // A10 is absent, as a type without a span gets no entry here. B744 keeps its first value, 64.4
    // m.
    EXPECT_EQ(g_halfWingspans, spans);
    // The second B744 item is not stored, but it is the largest span read.
    EXPECT_DOUBLE_EQ(g_maxHalfWingspanNm, half(70.0));
    // B752 counts as Large only; A10 has no span.
    const std::array<double, kDbaseCategoryCount> means = {
        half(11.0), half(19.6), (half(35.8) + half(38.05)) / 2, half(64.4), half(9.96), half(10.2),
    };
    // The means are in the order light, buzjet, large, heavy, high performance, rotorcraft. Large
    // is the mean of 35.8 and 38.05, so 36.925 m before halving. If B752 counted as heavy too,
    // that mean would fall from 64.4 to 51.225 m.
    for (std::size_t c = 0; c < means.size(); ++c) {
        EXPECT_DOUBLE_EQ(g_categoryMeanHalfWingspan[c], means[c]) << c;
    }

    EXPECT_EQ(g_modelFixes, (StringHashMap<std::string>{{"A32N", "A320"}}));
    EXPECT_EQ(g_simaddonAirports, codes({"EGLL", "EHAM"}));
    ASSERT_EQ(g_thirdparties.size(), 1U);
    EXPECT_EQ(g_thirdparties[0].publisher, "Fly Tampa");
    // Each airport keeps the number that follows it as part of one text.
    EXPECT_THAT(g_thirdparties[0].airports, ElementsAre("EHAM 230", "OMDB 250"));

    EXPECT_EQ(g_dbaseRecords.size(), 3U);
    EXPECT_EQ(g_dbaseRecords.at("D-AIZA").record(), (DbaseRecord{"DLH", "A320", "", false}));
    // The operator is held beside the airline and does not replace it: KLM stays the airline while
    // BAW operates.
    EXPECT_EQ(g_dbaseRecords.at("9H-QAA").record(), (DbaseRecord{"KLM", "A320", "BAW", true}));
    EXPECT_EQ(g_dbaseRecords.at("N12A").record(), (DbaseRecord{"PVT", "C172", "", false}));
    // Of the three registrations only the one with the private airline PVT reaches this list.
    EXPECT_THAT(g_privateShortRegs, ElementsAre("N12A"));
    EXPECT_TRUE(logHas("   1 fixes"));
    EXPECT_TRUE(logHas("3 dbase records read"));
}

// The counterpart of the required sections tested further down: leaving these six out raises no
// error and gives empty tables.
TEST_F(DbaseTest, OptionalSectionsMayBeMissing) {
    readFrom(std::string(kMinimalDbase) +
             "omit fixes similar_types publishers wingspans thirdpartiesP3D dbase\n");
    EXPECT_EQ(g_knownTypes.size(), 6U);
    EXPECT_THAT(g_similarGroups, IsEmpty());
    EXPECT_THAT(g_publisherGroups, IsEmpty());
    EXPECT_THAT(g_halfWingspans, IsEmpty());
    EXPECT_THAT(g_modelFixes, IsEmpty());
    EXPECT_THAT(g_thirdparties, IsEmpty());
    EXPECT_THAT(g_dbaseRecords, IsEmpty());
    EXPECT_EQ(g_maxHalfWingspanNm, 0.0);
    // With no span read each category has a count of zero, and the mean must stay 0 instead of
    // becoming the result of a division by zero.
    EXPECT_THAT(g_categoryMeanHalfWingspan, ::testing::Each(0.0));
    // The number of records is logged even when it is 0, whereas a missing section of fixes leaves
    // no line about fixes.
    EXPECT_TRUE(logHas("0 dbase records read"));
    EXPECT_THAT(logLines(), Not(Contains(::testing::HasSubstr("fixes"))));
}

// ---- entries that are skipped while the reading goes on

struct SkipCase {
    std::string name;
    // Called inside the test, after the fixture has been set up, and so is the check, which looks
    // at the global tables after the read.
    std::function<std::string()> lines;  // added to the minimal data base
    std::string warning;                 // logged with "===> "; "" for none
    std::function<void()> check;
};
// GoogleTest finds this overload by the type of its argument and prints the name of the case;
// without it a failure would show the raw bytes of the structure.
void PrintTo(const SkipCase& c, std::ostream* os) {
    *os << c.name;
}

class DbaseSkips : public DbaseTest, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(DbaseSkips, LogTheEntryAndReadTheRest) {
    const SkipCase& c = GetParam();
    // G-EUUA stands ahead of the lines of the case, so the case of a repeated registration has an
    // earlier entry that must be kept. It is also the one record left in the cases that expect a
    // size of 1.
    readFrom(std::string(kMinimalDbase) + "reg G-EUUA BAW A320\n" + c.lines() + "\n");
    if (!c.warning.empty()) {
        EXPECT_TRUE(logHas("===> " + c.warning)) << ::testing::PrintToString(logLines());
    }
    c.check();
    // The rest was read.
    EXPECT_TRUE(g_dbaseRecords.contains("G-EUUA"));
    EXPECT_TRUE(g_knownTypes.contains("EC35"));
    // A span that is negative or no number would spread into the mean of its category, so the
    // means are checked in each case.
    for (const double mean : g_categoryMeanHalfWingspan) {
        EXPECT_TRUE(std::isfinite(mean) && mean >= 0.0);
    }
}

// Raw lines go into the document as they are, so their codes must already be in the scrambled form
// that the reader expects.
std::string storedType(const char* code) {
    return gf_encryptTypeCode(code);
}
std::string storedReg(const std::string& reg) {
    return gf_encryptRegcode(reg);
}
// The airline is taken as given, so a case can pass a scrambled, a plain or a broken one. The type
// is a valid A320 each time, which leaves the registration and the airline as the possible reasons
// for a skip.
std::string rawRecord(const std::string& reg, const std::string& airline) {
    return fmt::format("raw dbase db reg={} airl={} type={}", reg, airline, storedType("A320"));
}

// The outcome depends on the kind of fault. A missing length counts as 0 without a warning, but
// "nan" and -3 are refused although both can be read as a number. A plain three-letter airline is
// accepted with a warning, while one of four characters costs the whole record. The warnings name
// the entry as it is stored, so the expected text for D-AIZA holds its scrambled form.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbaseSkips,
    ::testing::Values(
        SkipCase{"WingspanOfAnUnknownType", [] { return std::string("wingspan B738 35.8"); },
                 "wingspan model B738 is no valid model, skipped",
                 [] { EXPECT_FALSE(g_halfWingspans.contains("B738")); }},
        SkipCase{"WingspanWithoutMetresIsZero",
                 [] { return "type A10 highperf -\nraw wingspans wingspan type=" + storedType("A10"); }, "",
                 [] { EXPECT_EQ(g_halfWingspans.at("A10"), 0.0); }},
        SkipCase{"WingspanThatIsNoNumber",
                 [] { return "raw wingspans wingspan type=" + storedType("A320") + " meters=nan"; },
                 "wingspan nan of model A320 is no length, skipped",
                 [] { EXPECT_DOUBLE_EQ(g_halfWingspans.at("A320"), half(35.8)); }},
        SkipCase{"NegativeWingspan",
                 [] {
                     // A10 gets no span from its own line, so the entry with -3 is the only one
                     // that could have put it into the table.
                     return "type A10 highperf -\nraw wingspans wingspan type=" + storedType("A10") +
                            " meters=-3";
                 },
                 "wingspan -3 of model A10 is no length, skipped",
                 [] { EXPECT_FALSE(g_halfWingspans.contains("A10")); }},
        SkipCase{"FixToAnUnknownType", [] { return std::string("fix A32N B999\nfix B38W A320"); },
                 "wrong fix A32N->B999, the latter is not a valid model",
                 [] {
                     // The good fix after the wrong one is stored, so the refusal ends that entry
                     // and not the section.
                     EXPECT_EQ(g_modelFixes, (StringHashMap<std::string>{{"B38W", "A320"}}));
                 }},
        SkipCase{"FixListedTwice", [] { return std::string("fix A32N A320\nfix A32N B744"); },
                 "wrong part of fix: \"A32N\", already exists, skipped",
                 [] {
                     // The first entry wins: A32N still leads to A320 and not to B744.
                     EXPECT_EQ(g_modelFixes, (StringHashMap<std::string>{{"A32N", "A320"}}));
                 }},
        SkipCase{"RegistrationListedTwice", [] { return std::string("reg G-EUUA DLH B744"); },
                 "regcode G-EUUA already exists",
                 [] {
                     // The record read first stays untouched, with BAW and A320 and nothing taken
                     // over from the second line.
                     EXPECT_EQ(g_dbaseRecords.at("G-EUUA").record(), (DbaseRecord{"BAW", "A320", "", false}));
                 }},
        SkipCase{"AirlineNeverScrambled", [] { return rawRecord(storedReg("D-AIZA"), "DLH"); },
                 "Unencrypted airline DLH in decrypt airl?",
                 [] { EXPECT_EQ(g_dbaseRecords.at("D-AIZA").airline.view(), "DLH"); }},
        SkipCase{
            "AirlineOfFourCharacters", [] { return rawRecord(storedReg("D-AIZA"), "ABCD"); },
            fmt::format("dbase \"{}\" skipped: decrypt airl \"ABCD\" error", gf_encryptRegcode("D-AIZA")),
            [] { EXPECT_FALSE(g_dbaseRecords.contains("D-AIZA")); }},
        SkipCase{
            "OperatorOfFiveCharacters",
            [] { return rawRecord(storedReg("D-AIZA"), gf_encryptAirline("DLH")) + " opr=ABCDE"; },
            fmt::format("dbase \"{}\" skipped: decrypt airl \"ABCDE\" error", gf_encryptRegcode("D-AIZA")),
            [] { EXPECT_FALSE(g_dbaseRecords.contains("D-AIZA")); }},
        SkipCase{"RegistrationOfTwentyFiveCharacters",
                 [] { return rawRecord(std::string(25, 'Q'), gf_encryptAirline("DLH")); },
                 fmt::format("dbase \"{}\" skipped: regcode position 25 has no shift", std::string(25, 'Q')),
                 [] { EXPECT_EQ(g_dbaseRecords.size(), 1U); }},
        SkipCase{"RegistrationOutsideTheScheme", [] { return rawRecord("U2k!=c", gf_encryptAirline("DLH")); },
                 "dbase \"U2k!=c\" skipped: decrypt regcode \"U2k!=c\" error",
                 [] { EXPECT_EQ(g_dbaseRecords.size(), 1U); }},
        SkipCase{"TypeCodeOutsideTheScheme", [] { return std::string("raw aircrafts aircraft types=Tp-L"); },
                 "aircrafts \"Tp-L\" skipped: decrypt type \"Tp-L\" error", [] {}},
        SkipCase{"AirlineCodeOfFourCharacters",
                 [] { return std::string("raw ICAO_airlines ICAO codes=ABCD"); },
                 "ICAO_airlines \"ABCD\" skipped: decrypt airl \"ABCD\" error",
                 [] { EXPECT_EQ(g_icaoAirlines.size(), 6U); }}),
    CaseName{});

// ---- what ends the reading

struct StopCase {
    std::string name;
    std::string lines;  // added to the minimal data base
    // The section, the item and the attribute as the error names them, parted by blanks.
    std::string message;
};
void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class DbaseStops : public DbaseTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(DbaseStops, RequiredSectionWithoutACode) {
    const StopCase& c = GetParam();
    serve(std::string(kMinimalDbase) + c.lines + "\n");
    try {
        // The call must throw; the failure after it catches a read that returns. Catching by hand
        // instead of EXPECT_THROW gives access to the message, which is compared in full, with its
        // closing blank.
        gf_readDbase();
        ADD_FAILURE() << "no error";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(std::string(e.what()), "61: In an xml file section " + c.message + " is empty ");
    }
    // The file stays for a look, and the next start-up reads again.
    EXPECT_TRUE(fs::exists(gf_dbaseFilePath()));
}

// What counts is whether a code was stored, not whether the section is there. Items with an empty
// or absent attribute, and items of another name, leave a section as empty as one that was
// omitted. ABCD and EF are both skipped as airline codes, so a section that holds nothing else
// ends the reading too.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbaseStops,
    ::testing::Values(
        StopCase{"Aircrafts", "omit aircrafts", "aircrafts aircraft types"},
        StopCase{"HighPerformance", "omit high_performance", "high_performance hpf types"},
        StopCase{"Heavy", "omit heavy", "heavy hvy types"},
        StopCase{"Large", "omit large", "large lar types"},
        StopCase{"Buzjet", "omit buzjet", "buzjet bzj types"},
        StopCase{"Rotorcraft", "omit rotorcraft", "rotorcraft rot types"},
        StopCase{"CargoTypes", "omit cargo_types", "cargo_types cargo_type types"},
        StopCase{"IcaoAirlines", "omit ICAO_airlines", "ICAO_airlines ICAO codes"},
        StopCase{"CargoOperators", "omit cargo_operators", "cargo_operators ICAO codes"},
        StopCase{"Simaddons", "omit simaddonsP3D", "simaddonsP3D simaddonP3D arpts"},
        StopCase{"ItemsWithEmptyCodes",
                 "omit cargo_operators\nraw cargo_operators ICAO codes=\nraw cargo_operators ICAO",
                 "cargo_operators ICAO codes"},
        StopCase{"ItemsOfAnotherName", "omit heavy\nraw heavy lar types=TpNL", "heavy hvy types"},
        StopCase{"OnlyCodesTheSchemeCannotTake",
                 "omit cargo_operators\nraw cargo_operators ICAO codes=ABCD,EF",
                 "cargo_operators ICAO codes"}),
    CaseName{});

// The first read fills the tables, so the empty ones at the end show that the second read cleared
// them. The types and cargo types come before ICAO_airlines in the order of reading and the
// simaddons after it; a change of that order changes what is left after a stop.
TEST_F(DbaseTest, TablesHoldWhatWasReadBeforeTheStop) {
    readFrom(kMinimalDbase);
    serve(std::string(kMinimalDbase) + "omit ICAO_airlines\n");
    EXPECT_THROW(gf_readDbase(), UserErrorException);
    EXPECT_EQ(g_knownTypes.size(), 6U);
    EXPECT_EQ(g_cargoTypes.size(), 1U);
    EXPECT_THAT(g_icaoAirlines, IsEmpty());
    EXPECT_THAT(g_simaddonAirports, IsEmpty());
}

struct NotXmlCase {
    std::string name;
    std::string document;
    std::string description;
};
void PrintTo(const NotXmlCase& c, std::ostream* os) {
    *os << c.name;
}

class DbaseNotXml : public DbaseTest, public ::testing::WithParamInterface<NotXmlCase> {};

// The document is served as it stands, without going through the description. Nothing of it may
// reach the tables, not even from the case that begins like a valid section.
TEST_P(DbaseNotXml, IsAUserError) {
    const NotXmlCase& c = GetParam();
    serveDocument(c.document);
    try {
        gf_readDbase();
        ADD_FAILURE() << "no error";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(std::string(e.what()), fmt::format("60: \"{}\" not read because of {}",
                                                     gf_dbaseFilePath().string(), c.description));
    }
    EXPECT_THAT(g_knownTypes, IsEmpty());
}

// The descriptions are compared word for word, so other wording from the XML parser breaks these
// cases. Plain text and an empty document give the same one, since neither has an element.
INSTANTIATE_TEST_SUITE_P(Cases, DbaseNotXml,
                         ::testing::Values(NotXmlCase{"Text", "this is not xml", "No document element found"},
                                           NotXmlCase{"Empty", "", "No document element found"},
                                           NotXmlCase{"CutShort", "<aircrafts><aircraft types=\"TpNL\"",
                                                      "Error parsing start element tag"},
                                           NotXmlCase{"OpenComment", "<!-- x", "Error parsing comment"}),
                         CaseName{});

TEST_F(DbaseTest, FileThatIsNotThere) {
    // A folder with the name of the file must be reported as not found too, just like a path that
    // does not exist.
    fs::create_directories("folder.xml");
    for (const char* path : {"missing.xml", "folder.xml"}) {
        try {
            gf_readDbaseFile(path);
            ADD_FAILURE() << path;
        } catch (const UserErrorException& e) {
            EXPECT_EQ(std::string(e.what()),
                      fmt::format("60: \"{}\" not read because of File was not found", path));
        }
    }
}

TEST_F(DbaseTest, PackageThatCannotBeHadIsASystemError) {
    // The caller gets one and the same error for the three failures below; the log tells a failed
    // download from a failed unzip.
    const auto expectSysError23 = [] {
        try {
            gf_readDbase();
            ADD_FAILURE() << "no error";
        } catch (const SysErrorException& e) {
            EXPECT_EQ(std::string(e.what()), "sys error 23: data base could not be read from on-line?");
        }
    };
    // Fills the tables first, so that finding them empty after the failed read means something.
    readFrom(kMinimalDbase);
    expectSysError23();  // nothing offered
    EXPECT_TRUE(logHas("===> downloading dbase failed?"));
    // Every read starts from empty tables.
    EXPECT_THAT(g_knownTypes, IsEmpty());

    m_server.serve("/dbase.zip", "not a zip");
    expectSysError23();
    EXPECT_TRUE(logHas("===> unzipping dbase failed?"));

    // The one document is taken only up to the size limit.
    gf_setZipEntryLimitForTests(1000);
    // The package is sound, but its document is larger than the limit of 1000 just set. Unzipping
    // has to give up, and the checks below make sure that no cut-off document stays on disk and no
    // record is stored.
    m_server.serve("/dbase.zip", readFile(sampleDbaseZip()));
    expectSysError23();
    EXPECT_FALSE(fs::exists(gf_dbaseFilePath()));
    EXPECT_THAT(g_dbaseRecords, IsEmpty());
}

TEST_F(DbaseTest, ReadOncePerProcessUnlessTheReadingFailed) {
    // A failed read must not count as done, or the process would go on without a data base once
    // the server is back. The second call therefore tries again and fails again.
    EXPECT_THROW(gf_readDbaseOnce(), SysErrorException);
    EXPECT_THROW(gf_readDbaseOnce(), SysErrorException);
    serve(std::string(kMinimalDbase) + "reg D-AIZA DLH A320\n");
    EXPECT_TRUE(gf_readDbaseOnce());
    EXPECT_TRUE(gf_readDbaseOnce());
    // Four calls make three requests: two that fail, one that succeeds, and none for the last
    // call, which returns true from the tables already filled.
    EXPECT_THAT(m_server.requestedPaths(), ElementsAre("/dbase.zip", "/dbase.zip", "/dbase.zip"));
    EXPECT_TRUE(g_dbaseRecords.contains("D-AIZA"));
}

}  // namespace
}  // namespace orv::test
