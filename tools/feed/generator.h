#pragma once
// Writes traffic files for a few aircraft from a short description, one aircraft a line:
/*
    # comments and blank lines are ignored
    time 1718000000          # time stamp of second 0 of the file (seconds since 1970 UTC); default 1718000000
    interval 2               # seconds between two reports of one aircraft; default 2
    # kind      hex id  callsign type reg     category  options
    approach    484a1b  KLM1234  B738 PH-BXA  A3  threshold=52.3003,4.7839 runway=270 from=10
   stand=52.3090,4.7630 taxi        484a1c  KLM55    E190 PH-EZA  A3  from=52.3040,4.7700 stand=52.3100,4.7640
    departure   484a1d  KLM601   B77W PH-BVA  A5  stand=52.3110,4.7650 heading=90 runway=52.3003,4.7839
   rwyhdg=270 cruise      3c6444  DLH400   A346 D-AIHA  A5  from=52.60,4.20 track=120 fl=350
*/
// Kinds and their options (positions as lat,lon in degrees, headings and tracks in degrees true):
//   approach   threshold= runway= [from=10 nm] [speed=140 kt at the threshold] [stand= [via=...]]:
//              a 3-degree final from `from` nm out, touch-down, roll-out, and with a stand the taxi to it;
//   taxi       from= stand= [via=lat,lon;lat,lon...] [speed=15 kt]: taxi to a stand and stay there;
//   departure  stand= heading= runway= rwyhdg= [via=...] [to=8 nm]: push-back, taxi to the runway,
//              take-off roll and climb-out to `to` nm from the runway;
//   cruise     from= track= [fl=350] [gs=450 kt] [nm=40]: a straight line at a flight level.
// Every kind also takes start= (second of its first report, default 0), hold= (seconds at the stand:
// before the push-back, after the taxi-in; default 20), elevation= (airport elevation in feet, default 0),
// origin= and destination= (airport codes).
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_file.h"

namespace orv::feed {

struct GeneratedTraffic {
    std::vector<TimedDatagram> datagrams;  // in time order
    std::vector<std::string> errors;       // "line {}: ..." for each description line that was not used
};

[[nodiscard]] GeneratedTraffic generateTraffic(std::string_view description);

}  // namespace orv::feed
