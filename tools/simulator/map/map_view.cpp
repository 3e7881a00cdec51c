/*
 * Turns the state of the world into a flat list of shapes in pixel coordinates, without touching a
 * window. A snapshot copies the world's objects; from it come a range chosen by the farthest
 * object, a projection centred on the user aircraft, and the rings, trails, symbols and labels.
 * Trails are the state that lasts from one picture to the next: they grow as snapshots are added,
 * and drawing only reads them.
 */
#include "simulator/map/map_view.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include <fmt/format.h>

namespace orv::simulator::map {

namespace {

constexpr double kDegree = std::numbers::pi / 180.0;
constexpr double kNmPerDegreeLatitude = 60.0;
// A trail point is added when the object's last one is this much simulated time old.
constexpr double kTrailSpacingSeconds = 1.0;

struct Offset {
    double eastNm = 0.0;
    double northNm = 0.0;
};

// The flat offset of a position from the centre; the same for the scale and for the drawing.
Offset lf_offset(double centreLatDeg, double centreLonDeg, double latDeg, double lonDeg) {
    // Takes the short way round: from 179.9 to -179.9 the difference of -359.8 becomes 0.2
    // degrees, so an object across the date line stays next to the centre.
    const double dLon = std::remainder(lonDeg - centreLonDeg, 360.0);
    // Meridians draw together towards the poles, so at a centre latitude of 60 a degree of
    // longitude counts 30 nm. The centre's cosine serves for all objects, which costs accuracy far
    // from the centre.
    return {dLon * kNmPerDegreeLatitude * std::cos(centreLatDeg * kDegree),
            (latDeg - centreLatDeg) * kNmPerDegreeLatitude};
}

const MapObject* lf_user(const MapSnapshot& snapshot) {
    const auto it = std::find_if(snapshot.objects.begin(), snapshot.objects.end(),
                                 [](const MapObject& o) { return o.user; });
    return it == snapshot.objects.end() ? nullptr : &*it;
}

// Headings run clockwise from north and pixel rows count downwards, hence sine for x and a
// subtracted cosine for y. A heading of pi/2 over 10 pixels gives x + 10 and the same y.
Pixel lf_along(Pixel from, double headingRad, double lengthPx) {
    return {from.x + static_cast<int>(std::lround(std::sin(headingRad) * lengthPx)),
            from.y - static_cast<int>(std::lround(std::cos(headingRad) * lengthPx))};
}

// An arrow head pointing along the heading, with a notch at its tail.
std::vector<Pixel> lf_symbol(Pixel at, double headingRad, double sizePx) {
    // The points go nose, right wing, notch, left wing, which traces the outline without crossing.
    // For a size of 12 they lie 12, 9, 3 and 9 pixels from the centre.
    constexpr double kWing = 140.0 * kDegree;
    return {lf_along(at, headingRad, sizePx), lf_along(at, headingRad + kWing, sizePx * 0.75),
            lf_along(at, headingRad + std::numbers::pi, sizePx * 0.25),
            lf_along(at, headingRad - kWing, sizePx * 0.75)};
}

Shape lf_text(Pixel at, std::string text, Colour colour, std::uint32_t objectId = 0) {
    Shape shape;
    shape.kind = Shape::Kind::text;
    shape.points = {at};
    shape.text = std::move(text);
    shape.colour = colour;
    shape.objectId = objectId;
    return shape;
}

std::string lf_rangeText(double nm) {
    return fmt::format("{:g} nm", nm);
}

}  // namespace

MapSnapshot takeSnapshot(const World& world) {
    MapSnapshot snapshot;
    snapshot.frame = world.frame();
    snapshot.simSeconds = static_cast<double>(world.frame()) / world.frameRate();
    snapshot.flightRunning = world.flightRunning();
    snapshot.objects.reserve(world.objects().size());
    const auto add = [&](const SimObject& o) {
        MapObject object;
        object.id = o.id;
        object.user = o.user;
        object.type = o.type;
        object.name = !o.atcId.empty() ? o.atcId : !o.title.empty() ? o.title : fmt::format("#{}", o.id);
        object.latitudeDeg = o.latitudeDeg;
        object.longitudeDeg = o.longitudeDeg;
        object.altitudeFt = o.altitudeFt;
        object.headingRad = o.headingRad;
        object.speedKt = o.trueAirspeedKt;
        object.onGround = world.onGround(o);
        snapshot.objects.push_back(std::move(object));
    };
    add(world.user());
    // The user aircraft is already in front, and the flag keeps it from being listed a second
    // time.
    for (const auto& [id, object] : world.objects()) {
        if (!object.user) {
            add(object);
        }
    }
    return snapshot;
}

std::string labelOf(const MapObject& object) {
    // Rounding comes before the remainder, so 359.7 degrees become 360 and then 000. A negative
    // heading keeps its sign through %, so -90 gets a full turn added and shows as 270.
    long degrees = std::lround(object.headingRad / kDegree) % 360;
    if (degrees < 0) {
        degrees += 360;
    }
    if (object.onGround) {
        return fmt::format("{} {:03}° GND", object.name, degrees);
    }
    return fmt::format("{} {:03}° {} ft", object.name, degrees, std::lround(object.altitudeFt / 10.0) * 10);
}

double rangeFor(const MapSnapshot& snapshot) {
    const MapObject* user = lf_user(snapshot);
    double farthestNm = 0.0;
    if (user != nullptr) {
        for (const auto& o : snapshot.objects) {
            const Offset d = lf_offset(user->latitudeDeg, user->longitudeDeg, o.latitudeDeg, o.longitudeDeg);
            farthestNm = std::max(farthestNm, std::hypot(d.eastNm, d.northNm));
        }
    }
    // Takes the first range that is wide enough, so kRangesNm must be in ascending order. Past its
    // last entry that one is used, and farther objects land outside the outer ring. Without a user
    // aircraft the distance stays 0.
    for (const double range : kRangesNm) {
        if (farthestNm <= range) {
            return range;
        }
    }
    return std::end(kRangesNm)[-1];
}

Pixel Projection::toPixel(double latDeg, double lonDeg) const {
    const Offset d = lf_offset(centreLatDeg, centreLonDeg, latDeg, lonDeg);
    return {width / 2 + static_cast<int>(std::lround(d.eastNm * pixelsPerNm)),
            height / 2 - static_cast<int>(std::lround(d.northNm * pixelsPerNm))};
}

Projection projectionFor(const MapSnapshot& snapshot, int width, int height) {
    Projection projection;
    if (const MapObject* user = lf_user(snapshot)) {
        projection.centreLatDeg = user->latitudeDeg;
        projection.centreLonDeg = user->longitudeDeg;
    }
    projection.rangeNm = rangeFor(snapshot);
    projection.width = width;
    projection.height = height;
    // At least one pixel, or a window smaller than its margins would give a zero or negative scale
    // and mirror the map.
    const int radiusPx = std::max(1, std::min(width, height) / 2 - kMarginPx);
    projection.pixelsPerNm = radiusPx / projection.rangeNm;
    return projection;
}

// Builds a new map from the objects in this snapshot alone, so the trail of an object that has
// gone is dropped with the old map.
void Trails::add(const MapSnapshot& snapshot) {
    std::map<std::uint32_t, std::vector<Point>> kept;
    for (const auto& o : snapshot.objects) {
        std::vector<Point>& points = kept[o.id];
        if (const auto it = m_points.find(o.id); it != m_points.end()) {
            points = std::move(it->second);
        }
        // Measured in simulated time, so no points pile up while the frame count stands still,
        // however often a picture is taken.
        if (points.empty() || snapshot.simSeconds - points.back().simSeconds >= kTrailSpacingSeconds) {
            points.push_back({o.latitudeDeg, o.longitudeDeg, snapshot.simSeconds});
        }
        if (points.size() > m_keptPoints) {
            points.erase(points.begin(), points.end() - static_cast<std::ptrdiff_t>(m_keptPoints));
        }
    }
    m_points = std::move(kept);
}

// The span looks into the stored vector, so the next add can make it invalid. An unknown id gives
// an empty one.
std::span<const Trails::Point> Trails::of(std::uint32_t objectId) const {
    const auto it = m_points.find(objectId);
    return it == m_points.end() ? std::span<const Point>{} : std::span<const Point>(it->second);
}

std::vector<Shape> drawMap(const MapSnapshot& snapshot, const Trails& trails, int width, int height) {
    const Projection projection = projectionFor(snapshot, width, height);
    const Pixel centre{width / 2, height / 2};
    std::vector<Shape> shapes;

    for (const double ringNm : {projection.rangeNm / 2.0, projection.rangeNm}) {
        const int radius = static_cast<int>(std::lround(ringNm * projection.pixelsPerNm));
        Shape ring;
        ring.kind = Shape::Kind::circle;
        ring.points = {centre};
        ring.radius = radius;
        ring.colour = kRingColour;
        shapes.push_back(std::move(ring));
        shapes.push_back(lf_text({centre.x + 4, centre.y - radius + 14}, lf_rangeText(ringNm), kRingColour));
    }

    for (const auto& o : snapshot.objects) {
        const auto trail = trails.of(o.id);
        if (trail.empty()) {
            continue;
        }
        Shape line;
        line.kind = Shape::Kind::polyline;
        line.colour = kTrailColour;
        line.objectId = o.id;
        for (const auto& point : trail) {
            line.points.push_back(projection.toPixel(point.latitudeDeg, point.longitudeDeg));
        }
        // The last stored point can be up to about a second old, so the present position closes
        // the gap to the symbol; it also gives a trail of one point its second end.
        line.points.push_back(projection.toPixel(o.latitudeDeg, o.longitudeDeg));
        shapes.push_back(std::move(line));
    }

    // The user aircraft last, so that nothing hides it.
    std::vector<const MapObject*> order;
    for (const auto& o : snapshot.objects) {
        if (!o.user) {
            order.push_back(&o);
        }
    }
    if (const MapObject* user = lf_user(snapshot)) {
        order.push_back(user);
    }
    std::size_t aiCount = 0;
    for (const MapObject* o : order) {
        aiCount += o->user ? 0 : 1;
        const Pixel at = projection.toPixel(o->latitudeDeg, o->longitudeDeg);
        const Colour colour = o->user ? kUserColour : o->onGround ? kGroundColour : kAirborneColour;
        Shape symbol;
        symbol.kind = Shape::Kind::polygon;
        symbol.points = lf_symbol(at, o->headingRad, o->user ? 12.0 : 9.0);
        symbol.colour = colour;
        symbol.objectId = o->id;
        shapes.push_back(std::move(symbol));
        shapes.push_back(
            lf_text({at.x + 11, at.y + 4}, labelOf(*o), o->user ? kUserColour : kTextColour, o->id));
    }

    // Added after all symbols and labels. With one AI object and a range of 10 it reads "1 AI
    // object, range 10 nm, flight running".
    shapes.push_back(lf_text(
        {8, 18},
        fmt::format("{} AI object{}, range {}, flight {}", aiCount, aiCount == 1 ? "" : "s",
                    lf_rangeText(projection.rangeNm), snapshot.flightRunning ? "running" : "not running"),
        kTextColour));
    return shapes;
}

}  // namespace orv::simulator::map
