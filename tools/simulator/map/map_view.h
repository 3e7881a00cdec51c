#pragma once
// What the simulator's map window shows, worked out without a display: a snapshot of the world, a
// top-down projection centred on the user aircraft with a scale that holds every object, the label of
// each object (its callsign, heading and altitude), short trails of where the objects have been, and the
// list of shapes that a painter draws. The window (map_window.h) only paints that list, so everything a
// person reads off the map is decided here.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "simulator/world.h"

namespace orv::simulator::map {

struct MapObject {
    std::uint32_t id = 0;
    bool user = false;
    sc::SimObjectType type = sc::SimObjectType::aircraft;
    std::string name;  // the ATC id (an AI aircraft's callsign), else the title, else "#" and the id
    double latitudeDeg = 0.0;
    double longitudeDeg = 0.0;
    double altitudeFt = 0.0;
    double headingRad = 0.0;
    double speedKt = 0.0;
    bool onGround = false;
};

struct MapSnapshot {
    std::uint64_t frame = 0;
    double simSeconds = 0.0;
    bool flightRunning = true;
    std::vector<MapObject> objects;  // the user aircraft first, then the others by object id
};

[[nodiscard]] MapSnapshot takeSnapshot(const World& world);

// "SWR12 095° 3500 ft": the name, the heading in whole degrees (000 to 359) and the altitude rounded to
// 10 ft; "GND" in place of the altitude for an object on the ground.
[[nodiscard]] std::string labelOf(const MapObject& object);

struct Pixel {
    int x = 0;
    int y = 0;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

// The map's scale steps: the distance in nautical miles from the user aircraft to the nearer edge.
inline constexpr double kRangesNm[] = {2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0};

// The smallest step that holds every object of the snapshot; the largest one when none does.
[[nodiscard]] double rangeFor(const MapSnapshot& snapshot);

// A flat projection around the user aircraft, north up: good for the few dozen miles that the map shows.
struct Projection {
    double centreLatDeg = 0.0;
    double centreLonDeg = 0.0;
    double rangeNm = kRangesNm[0];
    double pixelsPerNm = 1.0;
    int width = 0;
    int height = 0;

    [[nodiscard]] Pixel toPixel(double latDeg, double lonDeg) const;
};

// Pixels kept free between the outer range ring and the nearer edge of the map.
inline constexpr int kMarginPx = 24;

[[nodiscard]] Projection projectionFor(const MapSnapshot& snapshot, int width, int height);

// The last positions of each object, a point a second of simulated time, so that the map shows where it
// has come from. Objects that have left the world lose their trail.
class Trails {
  public:
    struct Point {
        double latitudeDeg = 0.0;
        double longitudeDeg = 0.0;
        double simSeconds = 0.0;
    };

    explicit Trails(std::size_t keptPoints = 60) : m_keptPoints(keptPoints) {}

    void add(const MapSnapshot& snapshot);
    // The points of one object, oldest first; empty for an object without a trail.
    [[nodiscard]] std::span<const Point> of(std::uint32_t objectId) const;

  private:
    std::size_t m_keptPoints;
    std::map<std::uint32_t, std::vector<Point>> m_points;
};

struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    friend bool operator==(const Colour&, const Colour&) = default;
};

inline constexpr Colour kBackground{14, 22, 32};
inline constexpr Colour kRingColour{58, 78, 98};
inline constexpr Colour kTextColour{225, 230, 235};
inline constexpr Colour kUserColour{255, 205, 40};
inline constexpr Colour kAirborneColour{90, 200, 255};
inline constexpr Colour kGroundColour{120, 220, 120};
inline constexpr Colour kTrailColour{70, 110, 140};

// One thing the painter draws. Text stands with its base line at the first point.
struct Shape {
    enum class Kind { polygon, polyline, circle, text };
    Kind kind = Kind::polyline;
    std::vector<Pixel> points;  // a circle: its centre
    int radius = 0;             // circles only
    std::string text;           // text only
    Colour colour;
    std::uint32_t objectId = 0;  // the object an aircraft symbol, its label or its trail belongs to
};

// Everything the map shows, in painting order: the range rings with their distances, the trails, the AI
// objects and their labels, the user aircraft and its label on top, and a line that says what is shown.
[[nodiscard]] std::vector<Shape> drawMap(const MapSnapshot& snapshot, const Trails& trails, int width,
                                         int height);

}  // namespace orv::simulator::map
