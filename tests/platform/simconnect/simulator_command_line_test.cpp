// The command line of the stand-in simulator's program: what it takes, and what it refuses and how.
#include "simulator/command_line.h"

#include <sys/wait.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/case_name.h"
#include "support/temp_dir.h"

namespace orv::test {
namespace {

using simulator::CommandLine;
using simulator::parseCommandLine;
using simulator::UsageError;

// Parses a command line written as a braced list. The list starts at the first option, without the
// program's name, so lf_parse({}) is a run with no arguments at all. A refusal leaves here as the
// UsageError that parseCommandLine throws, which ends the calling test as failed.
CommandLine lf_parse(std::initializer_list<std::string_view> arguments) {
    // The vector lives only until the return, while the views in it point to the caller's string
    // literals, which last for the whole run.
    const std::vector<std::string_view> list(arguments);
    return parseCommandLine(list);
}

TEST(SimulatorCommandLineTest, ValuesWithinTheirRangesAreTaken) {
    // One line carries options with a value and options without one side by side. --no-script
    // stands before --ground-altitude, so the altitude checked below would be lost if the flag
    // took the next argument as its value. The 0 of --creation-delay and the 1 of --max-clients
    // are the lower ends of their ranges.
    const CommandLine line = lf_parse({"--rate",
                                       "30",
                                       "--creation-delay",
                                       "0",
                                       "--user-object-id",
                                       "7",
                                       "--max-ai-objects",
                                       "5000",
                                       "--max-clients",
                                       "1",
                                       "--hello-timeout",
                                       "2.5",
                                       "--sim",
                                       "v6",
                                       "--version",
                                       "6.1.2.3",
                                       "--no-script",
                                       "--ground-altitude",
                                       "1416",
                                       "--state",
                                       "state.json",
                                       "--quiet",
                                       "--no-map"});
    const auto& o = line.options;
    EXPECT_DOUBLE_EQ(o.world.frameRate, 30.0);
    EXPECT_EQ(o.world.creationDelayFrames, 0);
    EXPECT_EQ(o.world.userObjectId, 7u);
    EXPECT_EQ(o.world.maxAiObjects, 5000u);
    EXPECT_EQ(o.maxClients, 1u);
    // Seconds with a fraction become milliseconds: 2.5 gives 2500, where a cut to whole seconds
    // would give 2000.
    EXPECT_EQ(o.helloTimeout, std::chrono::milliseconds(2500));
    // --sim v6 sets the name, and the --version after it replaces the version numbers without
    // touching that name.
    EXPECT_EQ(o.identity.name, "Prepar3D v6");
    EXPECT_EQ(o.identity.version, (std::array<std::uint32_t, 4>{6, 1, 2, 3}));
    EXPECT_TRUE(o.world.script.empty());
    EXPECT_DOUBLE_EQ(o.world.groundAltitudeFt, 1416.0);
    EXPECT_EQ(line.statePath, "state.json");
    EXPECT_TRUE(line.quiet);
    EXPECT_FALSE(line.help);
    EXPECT_EQ(line.map, simulator::MapChoice::never);
    EXPECT_EQ(lf_parse({"--map"}).map, simulator::MapChoice::always);
    // Without either map option the choice is a third value, so leaving the option out is not the
    // same as --no-map.
    EXPECT_EQ(lf_parse({}).map, simulator::MapChoice::whenDisplay);

    // The ends of the ranges are in them.
    EXPECT_DOUBLE_EQ(lf_parse({"--rate", "1"}).options.world.frameRate, 1.0);
    EXPECT_DOUBLE_EQ(lf_parse({"--rate", "1000"}).options.world.frameRate, 1000.0);
    EXPECT_EQ(lf_parse({"--max-ai-objects", "100000"}).options.world.maxAiObjects, 100000u);
    EXPECT_EQ(lf_parse({"--user-object-id", "1000000"}).options.world.userObjectId, 1000000u);
    EXPECT_EQ(lf_parse({"--max-clients", "256"}).options.maxClients, 256u);
    // The lower end is a tenth of a second, 100 ms; the refused cases try 0.09, just under it.
    EXPECT_EQ(lf_parse({"--hello-timeout", "0.1"}).options.helloTimeout, std::chrono::milliseconds(100));
    EXPECT_EQ(lf_parse({"--sim", ""}).options.identity.name, "");  // a simulator that gives no name
    // Help is a flag in the result and not an exception, so acting on it is left to the caller.
    EXPECT_TRUE(lf_parse({"--help"}).help);
}

// One command line that must be refused. The name becomes part of the test's name, so it has to be
// unique in the table and made of letters and digits.
struct RefusedCase {
    std::string name;
    // Views, not copies: the characters have to outlive the registration of the cases and still be
    // there when the tests run. Literals and a string at namespace scope do.
    std::vector<std::string_view> arguments;
    std::string message;
};

class SimulatorRefusedArgumentTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(SimulatorRefusedArgumentTest, NamesTheOptionAndWhy) {
    try {
        // The result is of no interest: a normal return reaches the failure below, and an
        // exception of another type is not caught here and fails the test too.
        parseCommandLine(GetParam().arguments);
        ADD_FAILURE() << "taken";
    } catch (const UsageError& e) {
        // The whole text is compared, so a change to a message's wording, range or unit in the
        // parser has to be made in the table as well.
        EXPECT_EQ(std::string(e.what()), GetParam().message);
    }
}

// One byte over the limit of 1024. It stands at namespace scope because the case below keeps only
// a view of it.
const std::string kLongName(1025, 'n');

// The cases separate the reasons for a refusal. For --rate, "1e30" is a number out of range, and
// so is "1e400", though no double holds it; for --max-ai-objects, "1e30" is already wrong in form,
// since only digits count. A minus sign is not an error of form: "-1" as a creation delay is out
// of range. Limits are tried just outside, such as 100001 against 100000, and 4294967296 is one
// more than a 32-bit version part holds.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorRefusedArgumentTest,
    ::testing::Values(
        RefusedCase{"RateText", {"--rate", "fast"}, "--rate: \"fast\" is not a number"},
        RefusedCase{"RateWithTextAfterIt", {"--rate", "60x"}, "--rate: \"60x\" is not a number"},
        RefusedCase{"RateInfinite", {"--rate", "inf"}, "--rate: \"inf\" is not a finite number"},
        RefusedCase{"RateNan", {"--rate", "nan"}, "--rate: \"nan\" is not a finite number"},
        RefusedCase{
            "RateHuge", {"--rate", "1e30"}, "--rate: \"1e30\" is out of range (1 to 1000 frames per second)"},
        RefusedCase{"RateBeyondADouble",
                    {"--rate", "1e400"},
                    "--rate: \"1e400\" is out of range (1 to 1000 frames per second)"},
        RefusedCase{
            "RateNegative", {"--rate", "-1"}, "--rate: \"-1\" is out of range (1 to 1000 frames per second)"},
        RefusedCase{"RateJustBelow",
                    {"--rate", "0.999"},
                    "--rate: \"0.999\" is out of range (1 to 1000 frames per second)"},
        RefusedCase{"RateJustAbove",
                    {"--rate", "1000.001"},
                    "--rate: \"1000.001\" is out of range (1 to 1000 frames per second)"},
        RefusedCase{"CreationDelayNegative",
                    {"--creation-delay", "-1"},
                    "--creation-delay: \"-1\" is out of range (0 to 100000 frames)"},
        RefusedCase{"CreationDelayFraction",
                    {"--creation-delay", "1.5"},
                    "--creation-delay: \"1.5\" is not a whole number in digits"},
        RefusedCase{"MaxAiObjectsWithAnExponent",
                    {"--max-ai-objects", "1e30"},
                    "--max-ai-objects: \"1e30\" is not a whole number in digits"},
        RefusedCase{"MaxAiObjectsBeyondAnyInteger",
                    {"--max-ai-objects", "99999999999999999999999"},
                    "--max-ai-objects: \"99999999999999999999999\" is out of range (0 to 100000 objects)"},
        RefusedCase{"MaxAiObjectsJustAbove",
                    {"--max-ai-objects", "100001"},
                    "--max-ai-objects: \"100001\" is out of range (0 to 100000 objects)"},
        RefusedCase{"UserObjectIdZero",
                    {"--user-object-id", "0"},
                    "--user-object-id: \"0\" is out of range (1 to 1000000)"},
        RefusedCase{"MaxClientsZero",
                    {"--max-clients", "0"},
                    "--max-clients: \"0\" is out of range (1 to 256 clients)"},
        RefusedCase{
            "HelloTimeoutNan", {"--hello-timeout", "nan"}, "--hello-timeout: \"nan\" is not a finite number"},
        RefusedCase{"HelloTimeoutTooShort",
                    {"--hello-timeout", "0.09"},
                    "--hello-timeout: \"0.09\" is out of range (0.1 to 3600 seconds)"},
        RefusedCase{"VersionOfThreeParts",
                    {"--version", "5.4.0"},
                    "--version: \"5.4.0\" is not four numbers A.B.C.D of 0 to 4294967295"},
        RefusedCase{"VersionPartTooLarge",
                    {"--version", "5.4.0.4294967296"},
                    "--version: \"5.4.0.4294967296\" is not four numbers A.B.C.D of 0 to 4294967295"},
        RefusedCase{"GroundAltitudeBelowTheDeadSea",
                    {"--ground-altitude", "-1501"},
                    "--ground-altitude: \"-1501\" is out of range (-1500 to 15000 ft)"},
        RefusedCase{"MissingValue", {"--max-clients"}, "--max-clients needs a value"},
        RefusedCase{
            "SimNameTooLong", {"--sim", kLongName}, "--sim: a name of 1025 bytes is longer than 1024"},
        RefusedCase{
            "SocketEmpty", {"--socket", ""}, "--socket: \"\" is empty or too long for a local socket"},
        RefusedCase{"TitlesUnreadable",
                    {"--titles", "/no/such/titles.txt"},
                    "--titles: cannot read the title list \"/no/such/titles.txt\""},
        RefusedCase{"UnknownOption", {"--frames", "3"}, "unknown option \"--frames\""}),
    CaseName{});

// The program itself: its exit code and the stream of what it says.
struct ProgramRun {
    // Stays outside 0 to 255, the codes a program can exit with, so a run without an exit code
    // matches no expected one.
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program through the shell and collects what it leaves. The arguments are inserted
// unquoted, so the shell splits "--rate nan" into two; the paths stand in single quotes and may
// contain spaces. Each stream goes to its own file, so that a text on the wrong one is noticed.
ProgramRun lf_runProgram(const std::string& arguments) {
    const TempDir dir;
    const std::string command = std::string("'") + VLMR_SIMULATOR_PROGRAM + "' " + arguments + " >'" +
                                (dir / "out").string() + "' 2>'" + (dir / "err").string() + "'";
    // Returns only after the program has ended, so both files are complete when they are read
    // below.
    const int status = std::system(command.c_str());
    ProgramRun run;
    // The status is in the form of wait, not the exit code itself, and must be unpacked. A program
    // the shell cannot find shows up as 127, which fails either expectation of the test below.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(dir / "out");
    run.err = readFile(dir / "err");
    return run;
}

TEST(SimulatorProgramTest, HelpGoesToStandardOutputAndARefusalToStandardErrorWithCode2) {
    const ProgramRun help = lf_runProgram("--help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, simulator::kUsage);
    EXPECT_EQ(help.err, "");

    const ProgramRun refused = lf_runProgram("--rate nan");
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.out, "");
    // The reason comes first, as the same text the RateNan case expects from the exception, with a
    // prefix and a line end added; the full usage follows it.
    EXPECT_EQ(refused.err,
              "velmora_simulator: --rate: \"nan\" is not a finite number\n" + std::string(simulator::kUsage));
}

}  // namespace
}  // namespace orv::test
