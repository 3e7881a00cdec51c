#pragma once
// Writes traffic files for a few aircraft from a short description, one aircraft a line:
/*
    # comments and blank lines are ignored
    time 1718000000    # time stamp of second 0 (seconds since 1970 UTC); default 1718000000
    interval 2         # seconds between two reports of one aircraft; default 2
    # kind    hex     callsign  type reg    category options
    approach  484a1b  KLM1234   B738 PH-BXA A3  threshold=52.3003,4.7839 runway=270 from=10
    taxi      484a1c  KLM55     E190 PH-EZA A3  from=52.3040,4.7700 stand=52.3100,4.7640
    departure 484a1d  KLM601    B77W PH-BVA A5  stand=52.3110,4.7650 heading=90
                                                runway=52.3003,4.7839 rwyhdg=270   (one line)
    cruise    3c6444  DLH400    A346 D-AIHA A5  from=52.60,4.20 track=120 fl=350 repeat=4 bad=7:lat
    cruise    2710    "TOW 12"  GLID null   B1  from=52.40,4.70 track=90 nm=1
*/
// The identity words go into every line of the aircraft exactly as they stand, so that a description can
// hold what real feeds send and the program must drop: "null" as callsign or registration, unwanted types
// (GLID, ZZZZ, null, five letters) and categories (B1, C2). A word in double quotes may hold blanks
// ("TOW 12", "OPS3 VEH": a ground vehicle); the word - writes an empty field. The hex id is 1 to 6 hex
// digits; field 1 carries its value in decimal, so hex ids of 2710 and below give ids of 10000 and below.
//
// Kinds and their options (positions as lat,lon in degrees, headings and tracks in degrees true 0..360):
//   approach   threshold= runway= [from=10 nm] [speed=140 kt at the threshold] [stand= [via=...]]:
//              a 3-degree final from `from` nm out, touch-down, roll-out, and with a stand the taxi to it;
//   taxi       from= stand= [via=lat,lon;lat,lon...] [speed=15 kt]: taxi to a stand and stay there;
//   departure  stand= heading= runway= rwyhdg= [via=...] [to=8 nm]: push-back, taxi to the runway,
//              take-off roll and climb-out to `to` nm from the runway;
//   cruise     from= track= [fl=350] [gs=450 kt] [nm=40]: a straight line at a flight level.
// Every kind also takes start= (second of its first report, default 0), hold= (seconds at the stand:
// before the push-back, after the taxi-in; default 20), elevation= (airport elevation in feet, default 0),
// origin= and destination= (airport codes), and these, which spoil single reports the way real feeds do
// (reports of an aircraft are counted from 1):
//   flag=TEXT          field 15 of every line (default 0; F with an empty registration: a line to drop);
//   repeat=N;N...      these reports are sent twice in a row, as a feed on another PC may send them;
//   bad=N:FIELD;...    report N carries an unreadable field, one of: time, lat, lon, position (a position
//                      next to 0,0 that stands for none), hexid, gs, alt, track, vs, roll (read only in the
//                      air: give it a report high in the air), tas, heading, heading361 (a heading above
//                      360). One bad field a report.
// Every number has a range (a start within a day, a cruise of at most 500 nm, ...); a value outside it, or
// a time that is not finite, makes the line an error that names the option and the range.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_file.h"

namespace orv::feed {

// What the generator did to a datagram beyond writing its aircraft's report.
enum class Spoil : std::uint8_t {
    none,
    repeat,            // the datagram before it, sent again
    badTime,           // field 14
    badLat,            // field 2
    badLon,            // field 3
    noPosition,        // fields 2 and 3 next to 0,0
    badHexId,          // field 1
    badGroundSpeed,    // field 8
    badAltitude,       // field 4
    badTrack,          // field 7
    badVerticalSpeed,  // field 5
    badRoll,           // field 23
    badTrueAirspeed,   // field 20
    badHeading,        // field 25
    headingAbove360,   // field 25
};

struct GeneratedTraffic {
    std::vector<TimedDatagram> datagrams;  // in time order
    std::vector<Spoil> spoils;             // one for each datagram
    std::vector<std::string> errors;       // "line {}: ..." for each description line that was not used
};

[[nodiscard]] GeneratedTraffic generateTraffic(std::string_view description);

}  // namespace orv::feed
