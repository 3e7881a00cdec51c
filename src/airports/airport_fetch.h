#pragma once
// The files of airports near the user, found and fetched without making the main loop wait for the network:
// the first question about an airport starts its look-up (the local files, else the download site's
// archive, whose file is then fetched once) on a worker thread of its own and answers "pending"; a later
// question gets the answer, which is kept for the run.
#include <filesystem>
#include <string>

namespace orv {

struct AirportFileAnswer {
    enum class State { pending, none, found };
    State state = State::pending;
    // Where the airport's file lies: a local path beginning with "airports", or a path of the site's archive.
    std::string location;
    // Where it can be read now: the local file itself, or the fetched copy of the archived one.
    std::filesystem::path readable;
};

// The answer for the airport; never waits for the network. Owner thread.
AirportFileAnswer gf_airportFileAnswer(const std::string& icao);

// The look-ups under way finished and every answer forgotten, the fetched copies removed (the airports'
// reset). Waits for a transfer under way, which ends on its own time limits or at an exit.
void lf_resetAirportFetches();

// Tests: waits until no look-up is waiting or under way.
void gf_waitForAirportFetchesForTests();
// Tests: look-ups made on the asking thread at once (true), or on the worker (false, the program's way).
void gf_runAirportFetchesInlineForTests(bool inline_);

}  // namespace orv
