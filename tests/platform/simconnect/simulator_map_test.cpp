// The simulator's map as a person reads it: where each object stands around the user aircraft, at which
// scale, with which label, and what is painted from a world, all without a display.
#include "simulator/map/map_view.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace orv::test {
namespace {

using namespace simulator::map;
namespace sc = platform::simconnect;

// Every position in these tests is an offset from this point. At this latitude the cosine is about
// 0.676, so 1 nm east is about 0.0246 degrees of longitude, while 1 nm north is 0.0167 degrees of
// latitude.
constexpr double kUserLat = 47.4580;
constexpr double kUserLon = 8.5550;
constexpr double kDegree = std::numbers::pi / 180.0;

// The latitude and longitude that lie `northNm` north and `eastNm` east of the user, on the map's flat
// measure.
MapObject lf_object(std::uint32_t id, std::string name, double northNm, double eastNm) {
    MapObject o;
    o.id = id;
    o.name = std::move(name);
    o.latitudeDeg = kUserLat + northNm / 60.0;
    // Meridians draw together away from the equator, so the eastward step is divided by the cosine
    // of the latitude. Without it an object "1 nm east" would be painted only about two thirds of
    // a mile out.
    o.longitudeDeg = kUserLon + eastNm / (60.0 * std::cos(kUserLat * kDegree));
    return o;
}

// Puts the user first with id 2, standing on the ground, and the AI objects after it in the order
// given. The list is taken by value so its objects can be moved; the snapshot's time keeps its
// default unless the test sets it.
MapSnapshot lf_snapshot(std::vector<MapObject> ai, double userHeadingDeg = 0.0) {
    MapSnapshot s;
    MapObject user = lf_object(2, "N412VL", 0.0, 0.0);
    user.user = true;
    user.onGround = true;
    user.headingRad = userHeadingDeg * kDegree;
    s.objects.push_back(user);
    for (auto& o : ai) {
        s.objects.push_back(std::move(o));
    }
    return s;
}

TEST(SimulatorMapTest, CentresOnTheUserNorthUpWithTheRangeAtTheNearerEdge) {
    const MapSnapshot s = lf_snapshot({lf_object(3, "SWR12", 1.0, 0.0)});
    const Projection p = projectionFor(s, 800, 600);
    EXPECT_DOUBLE_EQ(p.rangeNm, 2.0);
    // The scale comes from the shorter side: half of 600 is 300 pixels, less the margin, spread
    // over the 2 nm range. The wider side simply shows more than the range.
    const double pixelsPerNm = (300.0 - kMarginPx) / 2.0;
    EXPECT_DOUBLE_EQ(p.pixelsPerNm, pixelsPerNm);
    EXPECT_EQ(p.toPixel(kUserLat, kUserLon), (Pixel{400, 300}));
    const int oneNm = static_cast<int>(std::lround(pixelsPerNm));
    const MapObject north = lf_object(0, "", 1.0, 0.0);
    const MapObject east = lf_object(0, "", 0.0, 1.0);
    const MapObject southWest = lf_object(0, "", -1.0, -1.0);
    // Pixel rows grow downwards, so north is subtracted from the centre row and, below, south is
    // added. One nautical mile is rounded to whole pixels, as the projection must do too.
    EXPECT_EQ(p.toPixel(north.latitudeDeg, north.longitudeDeg), (Pixel{400, 300 - oneNm}));
    EXPECT_EQ(p.toPixel(east.latitudeDeg, east.longitudeDeg), (Pixel{400 + oneNm, 300}));
    EXPECT_EQ(p.toPixel(southWest.latitudeDeg, southWest.longitudeDeg), (Pixel{400 - oneNm, 300 + oneNm}));
}

struct RangeCase {
    std::string name;
    // A negative distance lies south. An empty list leaves the user aircraft alone on the map.
    std::vector<double> distancesNm;  // of the AI objects, due north
    double rangeNm;
};

class SimulatorMapRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SimulatorMapRangeTest, IsTheSmallestStepThatHoldsTheFarthestObject) {
    std::vector<MapObject> ai;
    for (const double d : GetParam().distancesNm) {
        // Ids start at 3 because the snapshot gives 2 to the user.
        ai.push_back(lf_object(static_cast<std::uint32_t>(ai.size()) + 3, "AI", d, 0.0));
    }
    EXPECT_DOUBLE_EQ(rangeFor(lf_snapshot(ai)), GetParam().rangeNm);
}

// A step holds what lies up to its edge: 4.999 nm still fits in 5, while 5.01 needs 10. The
// distance counts without its sign, so 30 nm south asks for 50 although the other object is only 3
// nm north. At 800 nm the range stays at 500, so an object can lie outside it.
INSTANTIATE_TEST_SUITE_P(Cases, SimulatorMapRangeTest,
                         ::testing::Values(RangeCase{"UserAlone", {}, 2.0},
                                           RangeCase{"JustWithinAStep", {1.0, 4.999}, 5.0},
                                           RangeCase{"JustBeyondAStep", {5.01}, 10.0},
                                           RangeCase{"SouthCountsAsFarAsNorth", {-30.0, 3.0}, 50.0},
                                           RangeCase{"BeyondTheLargestStep", {800.0}, 500.0}),
                         CaseName{});

struct LabelCase {
    std::string name;
    std::string objectName;
    double headingDeg;
    double altitudeFt;
    bool onGround;
    std::string label;
};

class SimulatorMapLabelTest : public ::testing::TestWithParam<LabelCase> {};

TEST_P(SimulatorMapLabelTest, GivesNameHeadingAndAltitude) {
    const LabelCase& c = GetParam();
    MapObject o = lf_object(3, c.objectName, 0.0, 0.0);
    // The table gives degrees because the label shows them; a map object holds radians.
    o.headingRad = c.headingDeg * kDegree;
    o.altitudeFt = c.altitudeFt;
    o.onGround = c.onGround;
    EXPECT_EQ(labelOf(o), c.label);
}

// Heights round to the nearest ten feet, so 3504 gives 3500 and 3505 gives 3510. Headings are
// rounded and then wrapped into 0 to 359: 359.6 becomes 360 and is written 000, and -10 becomes
// 350. On the ground GND takes the place of the height, whatever the altitude says.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatorMapLabelTest,
    ::testing::Values(LabelCase{"Airborne", "SWR12", 95.0, 3504.0, false, "SWR12 095° 3500 ft"},
                      LabelCase{"AltitudeRoundsToTenFeet", "SWR12", 95.0, 3505.0, false,
                                "SWR12 095° 3510 ft"},
                      LabelCase{"NearlyNorthIsNorth", "DLH4", 359.6, 12000.0, false, "DLH4 000° 12000 ft"},
                      LabelCase{"NegativeHeading", "DLH4", -10.0, 800.0, false, "DLH4 350° 800 ft"},
                      LabelCase{"OnTheGround", "EZY34LT", 280.0, 7.5, true, "EZY34LT 280° GND"}),
    CaseName{});

// The world needs a listener to be constructed; this one ignores each call, since the test reads
// the result from the snapshot. It is declared before the world so that it outlives it.
class NoListener final : public simulator::WorldListener {
  public:
    void objectAdded(const simulator::SimObject&) override {}
    void objectRemoved(const simulator::SimObject&) override {}
    void creationFailed(int, std::uint32_t, sc::SimException) override {}
    void flightRunningChanged(bool) override {}
    void positionChanged() override {}
    void flightLoaded(std::string_view) override {}
};

TEST(SimulatorMapTest, SnapshotHoldsTheUserFirstAndNamesEveryObject) {
    NoListener listener;
    simulator::WorldOptions options;
    options.script.clear();
    simulator::World world(options, listener);
    const std::uint32_t ferry =
        world.addObject(sc::SimObjectType::boat, "Ferry", "", kUserLat + 0.01, kUserLon, 0.0, 90.0);
    const std::uint32_t airliner = world.addObject(sc::SimObjectType::aircraft, "Stand-in A320", "SWR12",
                                                   kUserLat, kUserLon, 5000.0, 45.0);
    const std::uint32_t nameless =
        world.addObject(sc::SimObjectType::ground, "", "", kUserLat, kUserLon, 0.0, 0.0);
    // One step makes the snapshot's frame number 1.
    world.step();

    const MapSnapshot s = takeSnapshot(world);
    EXPECT_EQ(s.frame, 1u);
    ASSERT_EQ(s.objects.size(), 4u);
    EXPECT_TRUE(s.objects[0].user);
    EXPECT_EQ(s.objects[0].name, "N412VL");
    EXPECT_TRUE(s.objects[0].onGround);
    // After the user the objects follow in the order they were added.
    EXPECT_EQ(s.objects[1].id, ferry);
    EXPECT_EQ(s.objects[1].name, "Ferry");
    EXPECT_EQ(s.objects[2].id, airliner);
    EXPECT_EQ(s.objects[2].name, "SWR12");
    EXPECT_FALSE(s.objects[2].onGround);
    EXPECT_DOUBLE_EQ(s.objects[2].headingRad, 45.0 * kDegree);
    // The name falls back in steps: the ATC id if there is one (SWR12, not the title), else the
    // title (Ferry), else a hash sign and the object id.
    EXPECT_EQ(s.objects[3].name, "#" + std::to_string(nameless));
}

// Gives the first shape of this kind for the object, or null. The pointer leads into the caller's
// vector, so that vector must outlive it; a temporary must not be passed.
const Shape* lf_find(const std::vector<Shape>& shapes, Shape::Kind kind, std::uint32_t objectId) {
    const auto it = std::find_if(shapes.begin(), shapes.end(),
                                 [&](const Shape& s) { return s.kind == kind && s.objectId == objectId; });
    return it == shapes.end() ? nullptr : &*it;
}

TEST(SimulatorMapTest, DrawsEachObjectPointingAlongItsHeadingWithItsLabelAndTheUserOnTop) {
    MapObject airborne = lf_object(3, "SWR12", 1.0, 0.0);
    airborne.headingRad = 90.0 * kDegree;
    airborne.altitudeFt = 3000.0;
    MapObject taxiing = lf_object(4, "EZY34LT", 0.0, -1.0);
    taxiing.headingRad = 180.0 * kDegree;
    taxiing.onGround = true;
    const MapSnapshot s = lf_snapshot({airborne, taxiing});
    // Empty trails keep polylines out of the picture, so only symbols, labels, rings and the
    // status text matter here.
    const auto shapes = drawMap(s, Trails{}, 800, 600);
    const Projection p = projectionFor(s, 800, 600);

    const Pixel at = p.toPixel(airborne.latitudeDeg, airborne.longitudeDeg);
    const Shape* symbol = lf_find(shapes, Shape::Kind::polygon, 3);
    ASSERT_NE(symbol, nullptr);
    ASSERT_FALSE(symbol->points.empty());
    EXPECT_EQ(symbol->colour, kAirborneColour);
    EXPECT_GT(symbol->points.front().x, at.x);  // the nose points east
    // At heading 90 the nose lies on the same pixel row as the position, so only its column
    // differs.
    EXPECT_EQ(symbol->points.front().y, at.y);
    const Shape* label = lf_find(shapes, Shape::Kind::text, 3);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "SWR12 090° 3000 ft");

    const Shape* ground = lf_find(shapes, Shape::Kind::polygon, 4);
    ASSERT_NE(ground, nullptr);
    ASSERT_FALSE(ground->points.empty());
    EXPECT_EQ(ground->colour, kGroundColour);
    EXPECT_GT(ground->points.front().y, p.toPixel(taxiing.latitudeDeg, taxiing.longitudeDeg).y);  // south

    // The user aircraft is the last object painted, at the centre, nose up.
    const auto lastSymbol = std::find_if(shapes.rbegin(), shapes.rend(),
                                         [](const Shape& x) { return x.kind == Shape::Kind::polygon; });
    // The search runs from the back, so it finds the polygon painted last, which is the one that
    // covers the others where they overlap.
    ASSERT_NE(lastSymbol, shapes.rend());
    ASSERT_FALSE(lastSymbol->points.empty());
    EXPECT_EQ(lastSymbol->objectId, 2u);
    EXPECT_EQ(lastSymbol->colour, kUserColour);
    EXPECT_EQ(lastSymbol->points.front().x, 400);
    EXPECT_LT(lastSymbol->points.front().y, 300);

    // Both objects are 1 nm away, which the 2 nm range holds. The status text is the very last
    // shape, so nothing is painted over it.
    EXPECT_EQ(shapes.back().text, "2 AI objects, range 2 nm, flight running");
    const auto rings = std::count_if(shapes.begin(), shapes.end(),
                                     [](const Shape& x) { return x.kind == Shape::Kind::circle; });
    EXPECT_EQ(rings, 2);
    EXPECT_NE(std::find_if(shapes.begin(), shapes.end(), [](const Shape& x) { return x.text == "1 nm"; }),
              shapes.end());
}

TEST(SimulatorMapTest, TrailsKeepAPointASecondForObjectsThatAreStillThere) {
    // At most three points are kept for each object.
    Trails trails(3);
    MapObject mover = lf_object(3, "SWR12", 0.0, 0.0);
    for (int step = 0; step <= 10; ++step) {  // every half second for five seconds
        MapSnapshot s = lf_snapshot({mover});
        s.simSeconds = step * 0.5;
        // The snapshot is added before the object moves on, so the point at 5 s (step 10) holds
        // ten moves of 0.001 degrees.
        trails.add(s);
        mover.latitudeDeg += 0.001;
    }
    const auto points = trails.of(3);
    ASSERT_EQ(points.size(), 3u);  // the newest three of the points at 0, 1, 2, 3, 4 and 5 s
    EXPECT_DOUBLE_EQ(points[0].simSeconds, 3.0);
    EXPECT_DOUBLE_EQ(points[2].simSeconds, 5.0);
    EXPECT_DOUBLE_EQ(points[2].latitudeDeg, kUserLat + 0.010);

    // The loop has moved the object an eleventh time, so its present position differs from the
    // newest trail point and ends the line as a fourth point.
    const auto drawn = drawMap(lf_snapshot({mover}), trails, 800, 600);
    const Shape* line = lf_find(drawn, Shape::Kind::polyline, 3);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->points.size(), 4u);  // the trail and the object's position now

    // An object that a snapshot no longer holds loses its trail at once, not point by point.
    MapSnapshot gone = lf_snapshot({});
    gone.simSeconds = 6.0;
    trails.add(gone);
    EXPECT_TRUE(trails.of(3).empty());
    // The user gained a point at 6 s and lost its oldest, so the count stays at three, although it
    // never moved.
    EXPECT_EQ(trails.of(2).size(), 3u);  // the user aircraft's own trail goes on
}

}  // namespace
}  // namespace orv::test
