// The stand-in simulator as the program's SimConnect client meets it.
#include "simulator/simulator.h"

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <ostream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/simconnect/wire.h"
#include "simulator/simulator_thread.h"
#include "support/case_name.h"
#include "support/simconnect_support.h"

namespace orv::test {
namespace {

using sc::RecvId;
using sc::SimException;

// Leaves the altitude at its default: with the ground flag set, the simulator is expected to put
// the aircraft on the ground itself.
sc::InitPosition lf_parkedAt(double latitude, double longitude) {
    sc::InitPosition p;
    p.latitude = latitude;
    p.longitude = longitude;
    p.heading = 270.0;
    p.onGround = 1;
    return p;
}

TEST_F(SimConnectTest, CreationAppearsAfterTheDelayOrIsRefusedNamingItsPacket) {
    start();
    const sc::Handle handle = open();
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(handle, 202, "ObjectAdded"), sc::kOk);
    // The title is written in mixed case and must still be found.
    ASSERT_EQ(sc::SimConnect_AICreateNonATCAircraft(handle, "velmora test JET", "VLM101",
                                                    lf_parkedAt(47.46, 8.56), 104),
              sc::kOk);
    ASSERT_EQ(sc::SimConnect_AICreateNonATCAircraft(handle, "Unknown Livery", "VLM102",
                                                    lf_parkedAt(47.46, 8.56), 104),
              sc::kOk);
    // The packet number has to be read directly after the call it belongs to, because the next
    // call gets a number of its own.
    const std::uint32_t unknownPacket = lastPacket(handle);
    // Neither the object nor the refusal of the unknown title may be told before the delay has
    // passed, although both requests were made.
    EXPECT_TRUE(exchange(handle).empty());
    // Set only after the first two requests have been exchanged, so that it strikes the third,
    // whose title is good.
    m_sim->refuseNextCreations(1);
    ASSERT_EQ(
        sc::SimConnect_AICreateNonATCAircraft(handle, kKnownTitle, "VLM103", lf_parkedAt(47.46, 8.56), 104),
        sc::kOk);
    const std::uint32_t refusedPacket = lastPacket(handle);

    // Two frames bring nothing; the third brings the new object and both refusals together. Other
    // tests that create aircraft over a raw connection run three frames for the same reason.
    EXPECT_TRUE(frames(handle, 2).empty());
    const auto got = frames(handle, 1);
    const auto added = only(got, RecvId::eventObjectAddRemove);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].eventId, 202u);
    EXPECT_EQ(added[0].objectType, sc::SimObjectType::aircraft);
    const auto refused = only(got, RecvId::exception);
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].exception, SimException::createObjectFailed);
    EXPECT_EQ(refused[0].sendId, unknownPacket);
    EXPECT_EQ(refused[1].exception, SimException::createObjectFailed);
    EXPECT_EQ(refused[1].sendId, refusedPacket);

    // The event carries only the object's id, so the world is asked for the rest. A fresh object
    // still belongs to the simulator's own control until the client releases it.
    const simulator::SimObject* created = m_sim->world().find(added[0].objectId);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->atcId, "VLM101");
    EXPECT_FALSE(created->released);
    EXPECT_TRUE(m_sim->world().onGround(*created));  // placed on the ground as asked, not at altitude 0
    const auto state = m_sim->state();
    // Both refusals look the same to the client, which gets createObjectFailed twice; the reason
    // can be told apart only in the simulator's state.
    ASSERT_EQ(state["refusals"].size(), 2u);
    EXPECT_EQ(state["refusals"][0]["reason"], "unknown title");
    EXPECT_EQ(state["refusals"][1]["reason"], "refused on demand");
}

// Lays the eight doubles end to end as they stand in memory, 64 bytes in all, which is the form in
// which a data definition of eight numbers is sent.
std::vector<std::byte> lf_block(const std::array<double, 8>& values) {
    std::vector<std::byte> block(sizeof values);
    std::memcpy(block.data(), values.data(), sizeof values);
    return block;
}

// Leads one aircraft through the steps a client should take, release and three freezes, while
// sending positions too early on purpose. The simulator carries out such an update and notes an
// anomaly instead of raising an exception, so the test reads the list of anomalies at the end and
// their order matters.
TEST_F(SimConnectTest, PositionUpdatesMoveTheObjectAndWhatLooksWrongIsRecorded) {
    start();
    const sc::Handle handle = open();
    definePosition(handle, 402);
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(handle, 401, "SPOILERS HANDLE POSITION", "percent"),
              sc::kOk);
    const std::pair<std::uint32_t, const char*> freezes[] = {
        {215, "FREEZE_LATITUDE_LONGITUDE_SET"}, {216, "FREEZE_ALTITUDE_SET"}, {217, "FREEZE_ATTITUDE_SET"}};
    for (const auto& [eventId, name] : freezes) {
        ASSERT_EQ(sc::SimConnect_MapClientEventToSimEvent(handle, eventId, name), sc::kOk);
    }
    const std::uint32_t id = createAircraft(handle, "VLM301", 47.46, 8.56);
    // The values go in the order of the position definition: latitude, longitude, pitch, bank,
    // heading, altitude, vertical speed and airspeed. It returns what the exchange brought, so an
    // empty result means that no exception came back.
    const auto set = [&](const std::array<double, 8>& values) {
        const auto block = lf_block(values);
        EXPECT_EQ(sc::SimConnect_SetDataOnSimObject(handle, 402, id, 0, 0,
                                                    static_cast<std::uint32_t>(block.size()), block.data()),
                  sc::kOk);
        return exchange(handle);
    };
    const auto freeze = [&](std::uint32_t eventId) {
        // The data value 1 switches the freeze on. The assertion leaves only this lambda if it
        // fails, not the test.
        ASSERT_EQ(sc::SimConnect_TransmitClientEvent(handle, id, eventId, 1, 301, 0), sc::kOk);
    };

    // Sent before the release and before any freeze, this one update accounts for the first two
    // anomalies, "not released" and "not frozen" with all three parts named.
    EXPECT_TRUE(set({47.46, 8.56, 0.0, 0.0, 1.5, 1500.0, 0.0, 150.0}).empty());
    ASSERT_EQ(sc::SimConnect_AIReleaseControl(handle, id, 103), sc::kOk);
    const double spoilers = 50.0;
    ASSERT_EQ(sc::SimConnect_SetDataOnSimObject(handle, 401, id, 0, 0, sizeof spoilers, &spoilers), sc::kOk);
    // With only the position frozen, the next update is noted for altitude and attitude alone.
    freeze(215);
    set({47.46, 8.56, 0.0, 0.0, 1.5, 1500.0, 0.0, 150.0});
    freeze(216);
    freeze(217);
    // Released and wholly frozen, this update adds no anomaly, and each of its values is then
    // looked for in the object.
    EXPECT_TRUE(set({47.461, 8.561, 0.05, -0.1, 1.2, 1510.0, 5.0, 160.0}).empty());
    // The reference is read again after later updates, so it shows the object as it then stands,
    // not a copy of this moment.
    const simulator::SimObject& object = *m_sim->world().find(id);
    EXPECT_TRUE(object.released);
    EXPECT_DOUBLE_EQ(object.spoilersPercent, 50.0);
    EXPECT_DOUBLE_EQ(object.latitudeDeg, 47.461);
    EXPECT_DOUBLE_EQ(object.longitudeDeg, 8.561);
    EXPECT_DOUBLE_EQ(object.pitchRad, 0.05);
    EXPECT_DOUBLE_EQ(object.bankRad, -0.1);
    EXPECT_DOUBLE_EQ(object.headingRad, 1.2);
    EXPECT_DOUBLE_EQ(object.altitudeFt, 1510.0);
    EXPECT_DOUBLE_EQ(object.verticalSpeedFps, 5.0);
    EXPECT_DOUBLE_EQ(object.trueAirspeedKt, 160.0);

    set({std::nan(""), 8.561, 0.05, -0.1, 1.2, 1510.0, 5.0, 160.0});
    // The whole check rests on the old latitude still being there after the NaN was sent. The next
    // update moves it from 47.461 to 47.561; 0.1 degrees of 60 nm each make the 6 nm that count as
    // a jump.
    EXPECT_DOUBLE_EQ(object.latitudeDeg, 47.461);               // kept out of the world
    set({47.561, 8.561, 0.05, -0.1, 1.2, 1510.0, 5.0, 160.0});  // six miles in one frame

    // The spoilers set moves nothing that a freeze holds: only the position sets count as not frozen.
    const auto& anomalies = m_sim->world().anomalies();
    // Two from the first update, one from the second, then the NaN and the jump. The count also
    // proves that the spoilers and the fully frozen update left nothing behind.
    ASSERT_EQ(anomalies.size(), 5u);
    EXPECT_EQ(anomalies[0].kind, "not released");
    EXPECT_EQ(anomalies[1].kind, "not frozen");
    EXPECT_EQ(anomalies[1].detail, "latitude/longitude, altitude, attitude not frozen");
    EXPECT_EQ(anomalies[2].kind, "not frozen");
    EXPECT_EQ(anomalies[2].detail, "altitude, attitude not frozen");
    EXPECT_EQ(anomalies[3].kind, "non-finite");
    EXPECT_EQ(anomalies[4].kind, "jump");
    for (const auto& anomaly : anomalies) {
        EXPECT_EQ(anomaly.objectId, id);
    }

    // A block of the wrong size, and an object that is not there.
    const std::array<double, 7> shortBlock{};
    // Seven doubles make 56 bytes where the definition holds 64. The call itself succeeds, since
    // the client only sends; the refusal comes back later as a message.
    ASSERT_EQ(sc::SimConnect_SetDataOnSimObject(handle, 402, id, 0, 0, sizeof shortBlock, shortBlock.data()),
              sc::kOk);
    const std::uint32_t shortPacket = lastPacket(handle);
    const auto block = lf_block({});
    // Here the size is right, eight doubles of zero, so the unknown object id 999 is the one
    // reason left for a refusal.
    ASSERT_EQ(sc::SimConnect_SetDataOnSimObject(handle, 402, 999, 0, 0, 64, block.data()), sc::kOk);
    const auto refused = only(exchange(handle), RecvId::exception);
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].exception, SimException::invalidDataSize);
    EXPECT_EQ(refused[0].sendId, shortPacket);
    EXPECT_EQ(refused[1].exception, SimException::unrecognizedId);
}

// Two clients are needed: one creates and removes, the other only listens, so that what it hears
// shows who else is told. Objects go in two ways, by the client's own call and with its
// connection.
TEST_F(SimConnectTest, RemovalAndDisconnectRemoveObjectsAndTellTheOthers) {
    start();
    const sc::Handle creator = open("creator");
    const sc::Handle watcher = open("watcher");
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(watcher, 203, "ObjectRemoved"), sc::kOk);
    const std::uint32_t first = createAircraft(creator, "VLM401", 47.46, 8.56);
    const std::uint32_t second = createAircraft(creator, "VLM402", 47.47, 8.56);
    // Reads away what has already arrived for the watcher, so that the later checks see only what
    // the removals bring.
    dispatch(watcher);

    ASSERT_EQ(sc::SimConnect_AIRemoveObject(creator, first, 105), sc::kOk);
    // The user aircraft is refused because of what it is, while the repeated removal below is
    // refused because the id no longer exists. Hence two different exceptions.
    ASSERT_EQ(sc::SimConnect_AIRemoveObject(creator, sc::kObjectIdUser, 105), sc::kOk);
    ASSERT_EQ(sc::SimConnect_AIRemoveObject(creator, first, 105), sc::kOk);
    auto removed = only(exchange(watcher), RecvId::eventObjectAddRemove);
    // Three calls but one event: a refused removal is not told to the others.
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].eventId, 203u);
    EXPECT_EQ(removed[0].objectId, first);
    // The exchange with the watcher has already let the simulator handle the creator's calls, so
    // its refusals only need to be read.
    const auto refused = only(dispatch(creator), RecvId::exception);
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].exception, SimException::operationInvalidForObjectType);
    EXPECT_EQ(refused[1].exception, SimException::unrecognizedId);
    EXPECT_EQ(m_sim->state()["removedWithClient"], 0);  // the client removed the first itself

    // Closing without removing the second aircraft leaves that to the simulator, which must still
    // tell the watcher.
    close(creator);
    removed = only(exchange(watcher), RecvId::eventObjectAddRemove);
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].objectId, second);
    EXPECT_EQ(m_sim->world().objects().size(), 1u);  // the user aircraft alone
    EXPECT_EQ(m_sim->clients().size(), 1u);
    EXPECT_EQ(m_sim->state()["removedWithClient"], 1);  // the second left with its client
}

// The user aircraft counts as an aircraft like the others, so it is among the answers. Each answer
// tells its place and the total, from which a client knows when it has them all.
TEST_F(SimConnectTest, DataByTypeAnswersEveryObjectOfTheTypeWithinTheRadius) {
    start();
    const sc::Handle handle = open();
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(handle, 404, "Plane Alt Above Ground", "feet"), sc::kOk);
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(handle, 404, "Ground Altitude", "feet"), sc::kOk);
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(handle, 404, "SIM ON GROUND", "Bool", sc::DataType::int64),
              sc::kOk);
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(handle, 404, "ATC ID", "", sc::DataType::string32), sc::kOk);
    // This one is 0.001 degrees north of the user, little more than a hundred metres, while FAR1
    // is 0.442 degrees away, some 49 km. The radius of 10000 metres divides them. The boat is near
    // as well, so only its type keeps it out.
    const std::uint32_t near =
        m_sim->addObject(sc::SimObjectType::aircraft, "Other", "NEAR1", 47.4590, 8.5560, 2000.0, 0.0);
    m_sim->addObject(sc::SimObjectType::aircraft, "Other", "FAR1", 47.9, 8.555, 2000.0, 0.0);
    const std::uint32_t boat =
        m_sim->addObject(sc::SimObjectType::boat, "Ferry", "BOAT1", 47.4585, 8.5555, 0.0, 0.0);

    ASSERT_EQ(sc::SimConnect_RequestDataOnSimObjectType(handle, 101, 404, 10000, sc::SimObjectType::aircraft),
              sc::kOk);
    auto answers = only(exchange(handle), RecvId::simObjectDataByType);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].objectId, m_sim->world().userId());
    EXPECT_EQ(answers[1].objectId, near);
    for (std::uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ(answers[i].requestId, 101u);
        // Entries count from 1 up to the total, so the last one has entryNumber equal to outOf.
        EXPECT_EQ(answers[i].entryNumber, i + 1);
        EXPECT_EQ(answers[i].outOf, 2u);
    }
    // The payload holds bare values without names, so they must be read in the order and with the
    // types in which the definition was built.
    sc::DataReader user(answers[0].payload);
    EXPECT_DOUBLE_EQ(*user.float64(), 7.5);  // parked: its centre of gravity above the ground
    EXPECT_DOUBLE_EQ(*user.float64(), 0.0);
    EXPECT_EQ(*user.int64(), 1);
    EXPECT_EQ(*user.string32(), "N412VL");
    sc::DataReader other(answers[1].payload);
    EXPECT_DOUBLE_EQ(*other.float64(), 2000.0);
    // The ground altitude is of no interest here, but it has to be read to bring the reader to the
    // next value.
    other.float64();
    EXPECT_EQ(*other.int64(), 0);
    EXPECT_EQ(*other.string32(), "NEAR1");
    // Reading past the last value gives an empty result; this shows that the payload ends with the
    // ATC id.
    EXPECT_FALSE(other.float64().has_value());

    // Same request id, definition and radius, only the type differs, and now neither aircraft
    // answers.
    ASSERT_EQ(sc::SimConnect_RequestDataOnSimObjectType(handle, 101, 404, 10000, sc::SimObjectType::boat),
              sc::kOk);
    answers = only(exchange(handle), RecvId::simObjectDataByType);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].objectId, boat);
}

// One entry that must be refused, and the exception expected for it. The name is only the label of
// the case.
struct BadDefinition {
    std::string name;
    std::string variable;
    std::string unit;
    sc::DataType type;
    SimException expected;
};
// GoogleTest finds this by the type's namespace and prints the case name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const BadDefinition& c, std::ostream* os) {
    *os << c.name;
}

// Joins the fixture with the simulator and its handles to the parameter interface, as a fixture
// that is already a Test cannot also derive from TestWithParam.
class SimConnectDefinitionTest : public SimConnectTest,
                                 public ::testing::WithParamInterface<BadDefinition> {};

TEST_P(SimConnectDefinitionTest, IsAnExceptionNamingTheCallAndThePlace) {
    start();
    const sc::Handle handle = open();
    // A good entry goes first, so that the definition is not empty when the bad one is refused and
    // something is left to answer with.
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(handle, 500, "PLANE ALTITUDE", "feet"), sc::kOk);
    const auto& c = GetParam();
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(handle, 500, c.variable, c.unit, c.type), sc::kOk);
    const std::uint32_t packet = lastPacket(handle);
    // Asks for data with the damaged definition. The two messages then come in order, the refusal
    // of the entry and the answer.
    ASSERT_EQ(sc::SimConnect_RequestDataOnSimObject(handle, 1, 500, sc::kObjectIdUser, sc::Period::once),
              sc::kOk);
    const auto got = exchange(handle);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].id, RecvId::exception);
    EXPECT_EQ(got[0].exception, c.expected);
    EXPECT_EQ(got[0].sendId, packet);
    // The index is 1 in each case, whether the variable, the unit or the type is at fault.
    EXPECT_EQ(got[0].index, 1u);
    // The definition holds what could be defined.
    EXPECT_EQ(got[1].payload.size(), 8u);
}

// A unit can be refused in two ways, as unknown (furlongs) or as a real unit that does not measure
// this variable (knots for an altitude). An indexed variable needs its number, and one within
// range; leaving it out and asking for 9 both count as an unknown variable.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimConnectDefinitionTest,
    ::testing::Values(BadDefinition{"UnknownVariable", "PLANE WEIGHT", "pounds", sc::DataType::float64,
                                    SimException::unknownVariable},
                      BadDefinition{"UnknownUnit", "Plane Altitude", "furlongs", sc::DataType::float64,
                                    SimException::unknownUnit},
                      BadDefinition{"UnitOfAnotherKind", "Plane Altitude", "knots", sc::DataType::float64,
                                    SimException::unknownUnit},
                      BadDefinition{"IndexOutOfRange", "GENERAL ENG THROTTLE LEVER POSITION:9", "percent",
                                    sc::DataType::float64, SimException::unknownVariable},
                      BadDefinition{"IndexMissing", "GENERAL ENG THROTTLE LEVER POSITION", "percent",
                                    sc::DataType::float64, SimException::unknownVariable},
                      BadDefinition{"TextAsNumber", "ATC ID", "", sc::DataType::float64,
                                    SimException::dataTypeMismatch}),
    CaseName{});

// First checks one answer value by value, then the rhythm of a repeated request. The aircraft
// stands still, so the values can be compared with those of the stand.
TEST_F(SimConnectTest, UserDataAnswersOnceAndEverySecond) {
    start();
    const sc::Handle handle = open();
    // Eight doubles are followed by four 64-bit integers. The reads further down follow this table
    // step by step, so a change in its order has to be made there too.
    const std::tuple<const char*, const char*, sc::DataType> entries[] = {
        {"Plane Latitude", "degree", sc::DataType::float64},
        {"Plane Longitude", "degree", sc::DataType::float64},
        {"Plane Pitch degrees", "radians", sc::DataType::float64},
        {"Plane Bank degrees", "radians", sc::DataType::float64},
        {"Plane Heading degrees true", "radians", sc::DataType::float64},
        {"Plane Altitude", "feet", sc::DataType::float64},
        {"Plane Alt Above Ground", "feet", sc::DataType::float64},
        {"Ground Velocity", "knots", sc::DataType::float64},
        {"ZULU TIME", "Seconds", sc::DataType::int64},
        {"ZULU DAY OF YEAR", "Number", sc::DataType::int64},
        {"ZULU YEAR", "Number", sc::DataType::int64},
        {"LIGHT STATES", "Mask", sc::DataType::int64},
    };
    for (const auto& [variable, unit, type] : entries) {
        ASSERT_EQ(sc::SimConnect_AddToDataDefinition(handle, 403, variable, unit, type), sc::kOk);
    }
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(handle, 409, "SIM ON GROUND", "Bool", sc::DataType::int64),
              sc::kOk);
    ASSERT_EQ(sc::SimConnect_RequestDataOnSimObject(handle, 109, 403, sc::kObjectIdUser, sc::Period::once),
              sc::kOk);
    auto got = only(exchange(handle), RecvId::simObjectData);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].objectId, m_sim->world().userId());
    sc::DataReader data(got[0].payload);
    EXPECT_DOUBLE_EQ(*data.float64(), 47.4580);
    EXPECT_DOUBLE_EQ(*data.float64(), 8.5550);
    // Pitch and bank are read only to get past them; the same is done below for the altitude and
    // the height above ground.
    data.float64();
    data.float64();
    // The unit asked for is radians, so the stand's heading of 280 degrees arrives as about 4.887.
    // The small tolerance allows for the conversion.
    EXPECT_NEAR(*data.float64(), 280.0 * std::numbers::pi / 180.0, 1e-12);
    data.float64();
    data.float64();
    EXPECT_DOUBLE_EQ(*data.float64(), 0.0);
    // Noon, as seconds since midnight: 43200.
    EXPECT_EQ(*data.int64(), 12 * 3600);
    // 2028 is a leap year, so January and February have 31 + 29 = 60 days and day 61 is 1 March.
    EXPECT_EQ(*data.int64(), 61);
    EXPECT_EQ(*data.int64(), 2028);
    EXPECT_EQ(*data.int64(), 1);  // navigation lights at the stand

    ASSERT_EQ(sc::SimConnect_RequestDataOnSimObject(handle, 108, 409, sc::kObjectIdUser, sc::Period::second),
              sc::kOk);
    // The first answer comes at once, without a frame. The next is due a simulated second later:
    // 59 frames bring nothing and the sixtieth brings it.
    EXPECT_EQ(only(exchange(handle), RecvId::simObjectData).size(), 1u);
    EXPECT_TRUE(frames(handle, 59).empty());
    got = frames(handle, 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].requestId, 108u);
}

// Drives a short script through to its end and checks both where the user aircraft is and in which
// order the clients hear of it. The phases of no length are moments that send events.
TEST_F(SimConnectTest, ScriptFliesTheUserAndSendsTheSystemEventsOfAFlight) {
    auto o = options();
    // At 60 frames a second the parked phase takes 3 frames and the taxi 60. So 30 frames end in
    // the middle of the taxi, and 40 more, 70 in all, go past the teleport and the flight load.
    o.world.script = {{simulator::ScriptPhase::parked, 0.05},
                      {simulator::ScriptPhase::taxi, 1.0},
                      {simulator::ScriptPhase::teleport, 0.0},
                      {simulator::ScriptPhase::flightLoad, 0.0}};
    start(o);
    const sc::Handle handle = open();
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(handle, 201, "Sim"), sc::kOk);
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(handle, 205, "PositionChanged"), sc::kOk);
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(handle, 206, "FlightLoaded"), sc::kOk);
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(handle, 299, "NoSuchEvent"), sc::kOk);
    // Subscribing to "Sim" is answered at once with the present state, 1 for running. The other
    // two known events have no state to tell and stay silent until something happens, and the
    // unknown name is refused.
    auto got = exchange(handle);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].eventId, 201u);
    EXPECT_EQ(got[0].data, 1u);
    EXPECT_EQ(got[1].exception, SimException::unknownEventName);

    EXPECT_TRUE(frames(handle, 30).empty());
    // The reference is used again after the teleport and the flight load, when it must show the
    // aircraft's new place.
    const simulator::SimObject& user = m_sim->world().user();
    EXPECT_EQ(m_sim->world().motion(), simulator::ScriptPhase::taxi);
    EXPECT_GT(user.latitudeDeg, 47.4580);  // heading 280: a little north, more west
    EXPECT_LT(user.longitudeDeg, 8.5550);
    EXPECT_TRUE(m_sim->world().onGround(user));

    got = frames(handle, 40);
    // The order is the point here: first the teleport's PositionChanged, then for the flight load
    // the simulation stopping, the file's name and the simulation running again.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].id, RecvId::event);
    EXPECT_EQ(got[0].eventId, 205u);
    EXPECT_EQ(got[1].eventId, 201u);
    EXPECT_EQ(got[1].data, 0u);
    EXPECT_EQ(got[2].id, RecvId::eventFilename);
    EXPECT_EQ(got[2].eventId, 206u);
    EXPECT_EQ(got[2].text, "Flights\\Stand-in flight.fxml");
    EXPECT_EQ(got[3].eventId, 201u);
    EXPECT_EQ(got[3].data, 1u);
    EXPECT_EQ(m_sim->world().motion(), simulator::ScriptPhase::parked);
    // The taxi had moved it away, so only the return to the stand can bring the latitude back
    // within a millionth of a degree.
    EXPECT_NEAR(user.latitudeDeg, 47.4580, 1e-6);  // back at the stand after the teleport
}

// Sends a row of client events and two flight plans in one go, then compares the state with what
// the whole row should leave behind. The order of the events matters, since the light events build
// on each other.
TEST_F(SimConnectTest, ClientEventsAndFlightPlansChangeTheObject) {
    start();
    const sc::Handle handle = open();
    const std::uint32_t id = createAircraft(handle, "VLM501", 47.46, 8.56);
    const std::pair<std::uint32_t, const char*> mapped[] = {
        {208, "NAV_LIGHTS_SET"}, {214, "ALL_LIGHTS_TOGGLE"}, {216, "FREEZE_ALTITUDE_SET"}, {218, "FLAPS_SET"},
        {220, "GEAR_SET"},       {221, "ENGINE_AUTO_START"}, {223, "THROTTLE_SET"},
    };
    for (const auto& [eventId, name] : mapped) {
        ASSERT_EQ(sc::SimConnect_MapClientEventToSimEvent(handle, eventId, name), sc::kOk);
    }
    ASSERT_EQ(sc::SimConnect_AddClientEventToNotificationGroup(handle, 301, 208, true), sc::kOk);
    ASSERT_EQ(sc::SimConnect_SetNotificationGroupPriority(handle, 301, sc::kGroupPriorityHighest), sc::kOk);
    // Traced for the navigation light: 208 puts it on, 214 turns it off while the lights that were
    // off come on, and 208 puts it on again. Id 207 is mapped to no event, so it must be refused.
    const std::pair<std::uint32_t, std::uint32_t> sent[] = {
        {208, 1}, {214, 0}, {208, 1}, {216, 1}, {218, 16383}, {220, 0}, {221, 0}, {223, 8192}, {207, 1},
    };
    for (const auto& [eventId, data] : sent) {
        ASSERT_EQ(sc::SimConnect_TransmitClientEvent(handle, id, eventId, data, 301, 0), sc::kOk);
    }
    // The last event sent was the unmapped 207, so this is its packet.
    const std::uint32_t unmappedPacket = lastPacket(handle);
    const std::filesystem::path plan = m_dir / "3.pln";
    // The plan holds no route at all; a file with this frame is enough to be accepted.
    writeFile(
        plan,
        "<?xml version=\"1.0\"?>\n<SimBase.Document>\n<FlightPlan.FlightPlan>\n</FlightPlan.FlightPlan>\n");
    ASSERT_EQ(sc::SimConnect_AISetAircraftFlightPlan(handle, id, plan.string(), 110), sc::kOk);
    // The path leads into the test's own directory, where no file of this name has been written.
    ASSERT_EQ(sc::SimConnect_AISetAircraftFlightPlan(handle, id, (m_dir / "none.pln").string(), 110),
              sc::kOk);
    const std::uint32_t missingPacket = lastPacket(handle);

    const auto refused = only(exchange(handle), RecvId::exception);
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].exception, SimException::unrecognizedId);
    EXPECT_EQ(refused[0].sendId, unmappedPacket);
    EXPECT_EQ(refused[1].exception, SimException::loadFlightPlanFailed);
    EXPECT_EQ(refused[1].sendId, missingPacket);

    const auto state = m_sim->state();
    // Checked before the second entry is used. The user aircraft comes first, so the created one
    // stands at index 1, which the id confirms.
    ASSERT_GE(state.at("objects").size(), 2U);
    const auto& object = state.at("objects")[1];
    ASSERT_EQ(object["id"], id);
    // The toggle put every light on, nav was on already and went off; set again it is on.
    EXPECT_EQ(object["lights"]["nav"], true);
    EXPECT_EQ(object["lights"]["beacon"], true);
    EXPECT_EQ(object["frozen"]["altitude"], true);
    // One freeze does not bring the others with it.
    EXPECT_EQ(object["frozen"]["latLon"], false);
    // The largest value sent, 16383, stands for flaps fully out. The throttle's 8192 is half of
    // that but for a few thousandths of a percent, hence the tolerance of 0.01 below.
    EXPECT_DOUBLE_EQ(object["flapsPercent"].get<double>(), 100.0);
    EXPECT_EQ(object["gearDown"], false);
    EXPECT_EQ(object["enginesRunning"], true);
    EXPECT_NEAR(object["throttlePercent"][1].get<double>(), 50.0, 0.01);
    // The plan that could not be loaded leaves the earlier one in place.
    EXPECT_EQ(object["flightPlan"], plan.string());
}

// Frames a client might send that the simulator cannot read: each closes that client's connection.
struct BadClientFrame {
    // The label of the case in the test's name, also used by PrintTo.
    std::string name;
    bool hello;  // a good hello goes first
    std::vector<std::byte> bytes;
};
void PrintTo(const BadClientFrame& c, std::ostream* os) {
    *os << c.name;
}

// Builds one complete frame as a client would send it: the header with the kind, then whatever the
// body writes, closed by endFrame. A request's body begins with its packet id, and it is up to the
// caller to write it.
std::vector<std::byte> lf_request(sc::wire::Request kind,
                                  const std::function<void(sc::wire::Writer&)>& body) {
    std::vector<std::byte> bytes;
    sc::wire::Writer out(bytes);
    out.beginFrame(static_cast<std::uint16_t>(kind));
    body(out);
    out.endFrame();
    return bytes;
}

// Each entry differs from a readable frame in a single respect, so that the connection can be
// closed for that reason only. Most start from a real request and then spoil it.
std::vector<BadClientFrame> lf_badClientFrames() {
    using sc::wire::Request;
    std::vector<BadClientFrame> cases;
    auto oversized = lf_request(Request::clearDataDefinition, [](sc::wire::Writer& out) { out.u32(2); });
    const std::uint32_t huge = sc::wire::kMaxBodySize + 1;
    // The frame's size stands in its first four bytes, so overwriting them announces a body one
    // byte over the limit. The bytes themselves are never sent; the announcement alone must be
    // enough.
    std::memcpy(oversized.data(), &huge, sizeof huge);
    cases.push_back({"SizeBeyondTheLimit", true, oversized});
    auto spare = lf_request(Request::clearDataDefinition, [](sc::wire::Writer& out) {
        out.u32(2);
        out.u32(7);
    });
    // Byte 6 of the header belongs to the spare field, which a good frame leaves at zero.
    spare[6] = std::byte{1};
    cases.push_back({"SpareFieldSet", true, spare});
    cases.push_back({"UnknownKind", true,
                     lf_request(static_cast<Request>(99), [](sc::wire::Writer& out) { out.u32(2); })});
    // An empty body cannot even give the packet id that each request begins with.
    cases.push_back({"NoPacketId", true, lf_request(Request::clearDataDefinition, [](sc::wire::Writer&) {})});
    cases.push_back(
        {"TextPastTheEnd", true, lf_request(Request::subscribeSystemEvent, [](sc::wire::Writer& out) {
             out.u32(2);
             out.u32(201);
             // Text is sent as a 16-bit length and then its characters. This length promises 50
             // where only 3 follow, so reading it would run past the end of the frame.
             const std::uint16_t size = 50;
             out.bytes(std::as_bytes(std::span(&size, 1)));
             out.bytes(std::as_bytes(std::span("Sim", 3)));
         })});
    cases.push_back(
        {"TrailingBytes", true, lf_request(Request::clearDataDefinition, [](sc::wire::Writer& out) {
             out.u32(2);
             out.u32(401);
             // The request takes a packet id and a definition id; this third number is left over.
             out.u32(0);
         })});
    // The frame is a good hello in itself. It is wrong only because the test has already sent one
    // on the connection.
    cases.push_back({"SecondHello", true, lf_request(Request::hello, [](sc::wire::Writer& out) {
                         out.u32(2);
                         out.u32(sc::wire::kProtocolVersion);
                         out.text("again");
                     })});
    cases.push_back(
        {"RequestBeforeHello", false, lf_request(Request::clearDataDefinition, [](sc::wire::Writer& out) {
             // The request is well formed, with packet id 1 as the first frame; what it lacks is a
             // hello before it.
             out.u32(1);
             out.u32(401);
         })});
    return cases;
}

class SimulatorBadFrameTest : public SimConnectTest, public ::testing::WithParamInterface<BadClientFrame> {};

// A second, well-behaved client stays connected throughout. It shows that only the offender is
// dropped, and it hears of the removal of the offender's aircraft.
TEST_P(SimulatorBadFrameTest, ClosesTheConnectionAndRemovesTheClientsObjects) {
    start();
    const sc::Handle good = open("good");
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(good, 203, "ObjectRemoved"), sc::kOk);
    sc::LocalAddress address;
    ASSERT_TRUE(sc::makeLocalAddress(m_socket, address));
    // A bare socket is used because the client library builds its frames itself and offers no way
    // to send a spoilt one.
    sc::UniqueFd raw(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::connect(raw.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length), 0);
    std::vector<std::byte> bytes;
    if (GetParam().hello) {
        bytes = lf_request(sc::wire::Request::hello, [](sc::wire::Writer& out) {
            out.u32(1);
            out.u32(sc::wire::kProtocolVersion);
            out.text("raw");
        });
        auto create = lf_request(sc::wire::Request::aiCreateNonAtcAircraft, [](sc::wire::Writer& out) {
            out.u32(2);
            out.text(kKnownTitle);
            out.text("RAW1");
            // The six numbers of the start position: latitude 47.46 and 8.0 for each of the
            // others. The on-ground flag, the airspeed and the request id follow.
            for (int i = 0; i < 6; ++i) {
                out.f64(i == 0 ? 47.46 : 8.0);
            }
            out.u32(1);
            out.u32(0);
            out.u32(104);
        });
        // Hello and creation go out in one send, so the simulator also has to take two frames from
        // one piece of the stream.
        bytes.insert(bytes.end(), create.begin(), create.end());
        ASSERT_EQ(::send(raw.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
        // The aircraft appears with the third frame. It must exist before the bad frame is sent,
        // or its removal would prove nothing.
        m_sim->runFrames(3);
        ASSERT_EQ(m_sim->world().objects().size(), 2u);
        ASSERT_EQ(m_sim->clients().size(), 2u);
    }
    bytes = GetParam().bytes;
    ASSERT_EQ(::send(raw.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
    // A single pump must be enough to read the frame, close the connection and remove its objects.
    m_sim->pump();

    ASSERT_EQ(m_sim->clients().size(), 1u);
    EXPECT_EQ(m_sim->clients()[0].name, "good");
    EXPECT_EQ(m_sim->world().objects().size(), 1u);
    if (GetParam().hello) {
        // Without a hello no aircraft was created, so there is no removal to hear of.
        EXPECT_EQ(only(dispatch(good), RecvId::eventObjectAddRemove).size(), 1u);
    }
    expectEndOfStream(raw.get());  // after whatever had been answered
}

INSTANTIATE_TEST_SUITE_P(Frames, SimulatorBadFrameTest, ::testing::ValuesIn(lf_badClientFrames()),
                         CaseName{});

// Two limits protect the simulator's memory. Above the lower one only frame events are left out,
// as the next frame brings a new one; above the higher one the client itself is given up, because
// answers cannot be left out.
TEST_F(SimConnectTest, AClientThatStopsReadingIsBounded) {
    auto o = options();
    o.frameEventDropBytes = 2048;
    o.maxQueuedBytes = 16 * 1024;
    // A small socket buffer fills quickly, so that the unread data piles up in the simulator's own
    // queue, where the limits apply.
    o.socketSendBufferBytes = 4096;
    start(o);
    const sc::Handle handle = open();
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(handle, 204, "Frame"), sc::kOk);
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(handle, 407, "TITLE", "", sc::DataType::stringV), sc::kOk);
    createAircraft(handle, "VLM601", 47.46, 8.56);

    // From here on the client reads nothing: first its frame events are dropped...
    m_sim->runFrames(3000);
    ASSERT_EQ(m_sim->clients().size(), 1u);
    const auto client = m_sim->clients()[0];
    EXPECT_GT(client.droppedFrameEvents, 0u);
    // The frame event that crosses the threshold may still be queued, so a little more than 2048
    // bytes is allowed: up to 2112.
    EXPECT_LE(client.queuedBytes, o.frameEventDropBytes + 64);

    // ...and when answers still pile up, it is dropped with everything it created.
    int sent = 0;
    while (sent < 1000 && sc::SimConnect_RequestDataOnSimObject(handle, 106, 407, sc::kObjectIdUser,
                                                                sc::Period::once) == sc::kOk) {
        // The simulator has to run now and then to take in the requests and queue their answers.
        // Only then can the queue pass its limit and the connection close, which makes a later
        // call fail and ends the loop.
        if (++sent % 100 == 0) {
            m_sim->pump();
        }
    }
    m_sim->pump();
    EXPECT_TRUE(m_sim->clients().empty());
    // Only the user aircraft is left; VLM601 went with its client.
    EXPECT_EQ(m_sim->world().objects().size(), 1u);
    EXPECT_LT(sent, 1000);  // the client learnt it: its calls fail
}

// Three ways lead to the user aircraft: the constant kObjectIdUser, a request by type and the id
// itself. All must agree on the id set in the options.
TEST_F(SimConnectTest, TheUserAircraftsObjectIdIsAnOption) {
    auto o = options();
    o.world.userObjectId = 7;
    start(o);
    const sc::Handle handle = open();
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(handle, 409, "SIM ON GROUND", "Bool", sc::DataType::int64),
              sc::kOk);
    ASSERT_EQ(sc::SimConnect_RequestDataOnSimObject(handle, 109, 409, sc::kObjectIdUser, sc::Period::once),
              sc::kOk);
    ASSERT_EQ(sc::SimConnect_RequestDataOnSimObjectType(handle, 101, 409, 1000, sc::SimObjectType::aircraft),
              sc::kOk);
    // Here the aircraft is named by its own id, not by the constant, and is still protected from
    // removal.
    ASSERT_EQ(sc::SimConnect_AIRemoveObject(handle, 7, 105), sc::kOk);
    const auto got = exchange(handle);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].objectId, 7u);
    EXPECT_EQ(got[1].objectId, 7u);
    EXPECT_EQ(got[1].id, RecvId::simObjectDataByType);
    EXPECT_EQ(got[2].exception, SimException::operationInvalidForObjectType);
    // The first AI object gets the next number above the user's, 7 + 1.
    EXPECT_EQ(createAircraft(handle, "VLM701", 47.46, 8.56), 8u);  // AI objects above the user
}

TEST_F(SimConnectTest, AFrameRateBelowFiftyIsToldInTheFrameEventAndKeepsTheSecond) {
    auto o = options();
    o.world.frameRate = 30.0;
    start(o);
    const sc::Handle handle = open();
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(handle, 204, "Frame"), sc::kOk);
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(handle, 409, "SIM ON GROUND", "Bool", sc::DataType::int64),
              sc::kOk);
    ASSERT_EQ(sc::SimConnect_RequestDataOnSimObject(handle, 108, 409, sc::kObjectIdUser, sc::Period::second),
              sc::kOk);
    // As at the usual rate, the first answer comes at once and the second is counted from there.
    EXPECT_EQ(only(exchange(handle), RecvId::simObjectData).size(), 1u);
    // One frame short of a second: 29 frame events but no new answer, so the period follows
    // simulated time and not a fixed number of frames.
    auto got = frames(handle, 29);
    EXPECT_TRUE(only(got, RecvId::simObjectData).empty());
    const auto frameEvents = only(got, RecvId::eventFrame);
    ASSERT_EQ(frameEvents.size(), 29u);
    EXPECT_FLOAT_EQ(frameEvents[0].frameRate, 30.0f);
    EXPECT_EQ(only(frames(handle, 1), RecvId::simObjectData).size(), 1u);  // a simulated second: 30 frames
}

// A raw connection to the simulator, and the frames a raw client sends.
sc::UniqueFd lf_connect(const std::filesystem::path& socket) {
    // Failures are noted with EXPECT because ASSERT returns without a value and cannot be used in
    // a function that has a result.
    sc::LocalAddress address;
    EXPECT_TRUE(sc::makeLocalAddress(socket, address));
    sc::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // This succeeds as soon as the listening socket has queued the connection; the simulator takes
    // it only when it is next pumped.
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length), 0);
    return fd;
}

void lf_send(int fd, std::span<const std::byte> bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error that the assertion reports;
    // without it SIGPIPE would end the whole test program. A failure leaves only this helper, and
    // the test goes on.
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

std::vector<std::byte> lf_hello(const std::string& name) {
    // The hello is a connection's first frame, so it takes packet id 1; requests built by hand go
    // on from 2.
    return lf_request(sc::wire::Request::hello, [&](sc::wire::Writer& out) {
        out.u32(1);
        out.u32(sc::wire::kProtocolVersion);
        out.text(name);
    });
}

// The kinds of the frames that arrive on a raw connection within two seconds, until `count` have.
std::vector<RecvId> lf_receiveKinds(int fd, std::size_t count) {
    // The limit holds for each wait for data. It keeps a test from hanging when an expected frame
    // does not come.
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::vector<std::byte> stream;
    std::vector<RecvId> kinds;
    // Where the first frame not yet taken begins. The stream is only added to, so everything
    // before this point has been counted.
    std::size_t at = 0;
    while (kinds.size() < count) {
        std::array<std::byte, 4096> chunk{};
        const ssize_t got = ::recv(fd, chunk.data(), chunk.size(), 0);
        // Zero is the end of the stream and a negative value an error or the time limit. Either
        // way the caller gets the kinds so far, which may be fewer than asked for.
        if (got <= 0) {
            break;
        }
        stream.insert(stream.end(), chunk.begin(), chunk.begin() + got);
        sc::wire::Frame frame;
        // One read may bring several frames or only part of one. Complete ones are all taken, even
        // beyond the count asked for, and a part waits in the stream for the next read.
        while (sc::wire::nextFrame(std::span(stream).subspan(at), frame) == sc::wire::FrameStatus::complete) {
            kinds.push_back(static_cast<RecvId>(frame.header.kind));
            at += frame.size;
        }
    }
    return kinds;
}

// Sends the same request three times, cut at a different place each time, and looks at what the
// simulator holds between the two pieces. A second client that sends nothing must hold nothing
// throughout.
TEST_F(SimConnectTest, AClientHoldsMemoryOnlyForAFrameNotYetReadToItsEnd) {
    start();
    const sc::Handle idle = open("idle");
    const sc::UniqueFd raw = lf_connect(m_socket);
    lf_send(raw.get(), lf_hello("raw"));
    m_sim->pump();
    ASSERT_EQ(lf_receiveKinds(raw.get(), 1), std::vector{RecvId::open});
    const auto subscribe = lf_request(sc::wire::Request::subscribeSystemEvent, [](sc::wire::Writer& out) {
        out.u32(2);
        out.u32(201);
        out.text("Sim");
    });
    // Cut in the header, just after it and in the body.
    for (const std::size_t cut : {std::size_t{3}, sc::wire::kHeaderSize, subscribe.size() - 2}) {
        SCOPED_TRACE(cut);
        lf_send(raw.get(), std::span(subscribe).first(cut));
        m_sim->pump();
        auto clients = m_sim->clients();
        ASSERT_EQ(clients.size(), 2u);
        EXPECT_EQ(clients[0].incompleteBytes, 0u);  // read to the end of its last frame: nothing held
        // At least the bytes sent must be kept, or the frame could not be completed, but no more
        // than the whole frame needs.
        EXPECT_GE(clients[1].incompleteBytes, cut);
        EXPECT_LE(clients[1].incompleteBytes, subscribe.size());
        lf_send(raw.get(), std::span(subscribe).subspan(cut));
        m_sim->pump();
        EXPECT_EQ(m_sim->clients()[1].incompleteBytes, 0u);
        // The answer shows that the two pieces were joined into the right request, not just thrown
        // away.
        EXPECT_EQ(lf_receiveKinds(raw.get(), 1), std::vector{RecvId::event});  // the state of "Sim"
    }
    // A client that holds no buffer must still be able to send again.
    EXPECT_EQ(sc::SimConnect_SubscribeToSystemEvent(idle, 201, "Sim"), sc::kOk);
    EXPECT_EQ(only(exchange(idle), RecvId::event).size(), 1u);
}

TEST_F(SimConnectTest, AConnectionBeyondTheLimitIsClosedAtOnce) {
    auto o = options();
    o.maxClients = 2;
    start(o);
    const sc::Handle first = open("first");
    open("second");
    sc::Handle third = nullptr;
    ASSERT_EQ(sc::SimConnect_Open(&third, "third"), sc::kOk);  // the connection itself goes through
    m_handles.push_back(third);
    // Only when the simulator runs does it find that both places are taken. The third client then
    // gets a quit message as its only one, not an open.
    m_sim->pump();
    const auto got = dispatch(third);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, RecvId::quit);
    ASSERT_EQ(m_sim->clients().size(), 2u);
    EXPECT_EQ(m_sim->clients()[1].name, "second");

    close(first);
    // Lets the simulator notice the closed connection before the next one arrives, so that the
    // place is free by then.
    m_sim->pump();
    open("fourth");  // a place is free again
    EXPECT_EQ(m_sim->clients().size(), 2u);
}

TEST_F(SimConnectTest, AClientThatSaysNoHelloInTimeIsClosed) {
    auto o = options();
    o.helloTimeout = std::chrono::seconds(3);
    // Has to come before start, because it changes the options the simulator is started with. From
    // then on time passes only when the test moves m_now.
    useTestClock(o);
    start(o);
    const sc::UniqueFd silent = lf_connect(m_socket);
    const sc::UniqueFd slow = lf_connect(m_socket);
    m_sim->pump();
    // One millisecond before the limit: a hello that arrives now is still in time, and the silent
    // connection is not closed early.
    m_now += std::chrono::seconds(3) - std::chrono::milliseconds(1);
    lf_send(slow.get(), lf_hello("slow"));
    m_sim->pump();
    ASSERT_EQ(m_sim->clients().size(), 2u);
    // At exactly 3 s the silent connection goes. The slow one is just as old, but its hello has
    // freed it from the limit.
    m_now += std::chrono::milliseconds(1);
    m_sim->pump();
    ASSERT_EQ(m_sim->clients().size(), 1u);
    EXPECT_EQ(m_sim->clients()[0].name, "slow");
    expectEndOfStream(silent.get());
}

// Lowers the process's descriptor limit to a little above what is open and uses up the rest; all back at
// the end.
class DescriptorsUsedUp {
  public:
    DescriptorsUsedUp() {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &m_limit), 0);
        // A duplicate gets the lowest free descriptor, so its number tells how far up the limit
        // has to stay. It is closed again straight away.
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit lowered = m_limit;
        // The limit is one more than the highest number allowed, so about 16 descriptors remain to
        // be used up instead of thousands. It is never raised above the present one, and the hard
        // limit stays as it was, so it can be put back without privileges.
        lowered.rlim_cur = std::min<rlim_t>(m_limit.rlim_cur, static_cast<rlim_t>(lowestFree) + 16);
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        // Takes duplicates until none is left. The loop ends with the failed dup, whose errno is
        // checked next, before another call can change it.
        for (int fd = ::dup(0); fd >= 0; fd = ::dup(0)) {
            m_taken.emplace_back(fd);
        }
        EXPECT_EQ(errno, EMFILE);
    }
    ~DescriptorsUsedUp() {
        // First gives the descriptors back, then the old limit.
        m_taken.clear();
        ::setrlimit(RLIMIT_NOFILE, &m_limit);
    }
    // A copy would put the limit back a second time, while the other object still counts on it
    // being low.
    DescriptorsUsedUp(const DescriptorsUsedUp&) = delete;
    DescriptorsUsedUp& operator=(const DescriptorsUsedUp&) = delete;

  private:
    rlimit m_limit{};
    std::vector<sc::UniqueFd> m_taken;
};

// When accept fails for want of descriptors, the connection stays in the listening socket's queue.
// Trying again on each pump would be wasted work, so the simulator waits longer after each
// failure; the test clock makes these waits exact.
TEST_F(SimConnectTest, WithoutDescriptorsConnectionsWaitAndTheClientsAreStillServed) {
    auto o = options();
    useTestClock(o);
    start(o);
    const sc::Handle served = open();
    ASSERT_EQ(sc::SimConnect_AddToDataDefinition(served, 409, "SIM ON GROUND", "Bool", sc::DataType::int64),
              sc::kOk);
    sc::LocalAddress address;
    ASSERT_TRUE(sc::makeLocalAddress(m_socket, address));
    // The socket is made while descriptors can still be had; connecting it later needs no further
    // one in this process.
    const sc::UniqueFd waiting(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    {
        // Holds the shortage for the length of this block and ends it at the closing brace.
        const DescriptorsUsedUp usedUp;
        ASSERT_EQ(
            ::connect(waiting.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length), 0);
        m_sim->pump();
        EXPECT_EQ(m_sim->failedAccepts(), 1u);
        // The listening socket rests: not tried on every pump, while the client is served.
        for (int i = 0; i < 20; ++i) {
            ASSERT_EQ(
                sc::SimConnect_RequestDataOnSimObject(served, 108, 409, sc::kObjectIdUser, sc::Period::once),
                sc::kOk);
            EXPECT_EQ(only(exchange(served), RecvId::simObjectData).size(), 1u);
        }
        // The clock stood still during the twenty requests, so the waiting time had not passed and
        // no second attempt was made.
        EXPECT_EQ(m_sim->failedAccepts(), 1u);
        // 100 ms, then twice as long after each failure in a row.
        m_now += std::chrono::milliseconds(100);
        m_sim->pump();
        EXPECT_EQ(m_sim->failedAccepts(), 2u);
        // The second failure doubled the wait to 200 ms. After 199 nothing is tried, and the one
        // millisecond more brings the third failure.
        m_now += std::chrono::milliseconds(199);
        m_sim->pump();
        EXPECT_EQ(m_sim->failedAccepts(), 2u);
        m_now += std::chrono::milliseconds(1);
        m_sim->pump();
        EXPECT_EQ(m_sim->failedAccepts(), 3u);
    }
    // The third failure doubled the wait again, to 400 ms. Descriptors are free by now, so this
    // attempt succeeds.
    m_now += std::chrono::milliseconds(400);
    // Sent before the simulator has accepted the connection: the bytes wait in the socket, and one
    // pump is enough to accept it and read the hello.
    lf_send(waiting.get(), lf_hello("waiting"));
    m_sim->pump();
    ASSERT_EQ(m_sim->clients().size(), 2u);
    EXPECT_EQ(lf_receiveKinds(waiting.get(), 1), std::vector{RecvId::open});
}

// The one test in which the simulator runs on a thread and a clock of its own instead of being
// pumped by the test. So it waits for events with a deadline and counts at least five, not an
// exact number.
TEST_F(SimConnectTest, SimulatorThreadRunsFramesAtItsRate) {
    auto o = options();
    o.world.frameRate = 200.0;
    simulator::SimulatorThread thread(o);
    // The test does not go through start(), so it tells the client library itself where to
    // connect.
    sc::setServerSocketPath(m_socket);
    sc::Handle handle = nullptr;
    ASSERT_EQ(sc::SimConnect_Open(&handle, "Velmora_P3D"), sc::kOk);
    m_handles.push_back(handle);
    ASSERT_EQ(sc::SimConnect_SubscribeToSystemEvent(handle, 204, "Frame"), sc::kOk);
    std::vector<Received> got;
    // At 200 frames a second five frames take 25 ms; the five seconds only keep a failure from
    // hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (only(got, RecvId::eventFrame).size() < 5 && std::chrono::steady_clock::now() < deadline) {
        // Messages are added to the same list on each round, so the loop counts all that came
        // since the connection was opened.
        sc::SimConnect_CallDispatch(handle, recordMessage, &got);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(only(got, RecvId::eventFrame).size(), 5u);
    EXPECT_EQ(got[0].id, RecvId::open);
    EXPECT_FLOAT_EQ(only(got, RecvId::eventFrame)[0].frameRate, 200.0f);
    std::size_t clients = 0;
    // The simulator belongs to its thread, so the question is handed over to run there. The result
    // is read directly afterwards, which relies on call returning only once the function has run.
    thread.call([&](simulator::Simulator& s) { clients = s.state()["clients"].size(); });
    EXPECT_EQ(clients, 1u);
    thread.stop();
    // Once the thread has stopped, nobody is left to run the function; the caller gets an
    // exception instead of waiting for ever.
    EXPECT_THROW(thread.call([](simulator::Simulator&) {}), std::runtime_error);
}

}  // namespace
}  // namespace orv::test
