#pragma once
// The park airport: chosen near the user (on the ground the closest airport with a file, in the air the
// first airport of the park-airport list in sight), its stands loaded on the tick after, left when it goes
// out of sight or a nearer list airport comes into sight. Owner thread, under the park-state lock.
#include <optional>
#include <string>

#include "airports/airport_list.h"
#include "core/geodesy.h"

namespace orv {

// The user position at which the distances of the park-airport list were last computed.
extern GeoPosition g_lastListPosition;

// The park-airport step of the main loop: unlocks the parking controls once the plan is used up, loads the
// stands of a chosen park airport, keeps the list's distances, and watches or chooses the park airport.
// `showMessage` only for the main loop's first call. A file look-up still under way (the network is never
// waited for) leaves the step to a later tick.
void gf_parkAirportTick(bool showMessage);

// The airport of the airport list to take as the park airport for a user standing at the position: the
// nearest within 5 nm, or the airport that was nearest before it when that one has a stand nearer to the
// position. None when no airport lies within 5 nm, or while a look-up of their files is still under way
// (`pending` set).
std::optional<Airport> gf_closestAirport(double lat, double lon, bool* pending = nullptr);

// Chooses a park airport while there is none.
void lf_selectParkAirport(const GeoPosition& user, bool showMessage);
// Leaves the park airport when it is out of sight, or when a nearer airport of the list is in sight.
void lf_checkParkAirportInSight(const GeoPosition& user);
// The airport of the list with the code becomes the park airport (logged); false when it is not listed.
bool lf_setParkAirport(const std::string& icao);

// Loads the park airport's stands: the error text, empty on success.
std::string gf_loadParkAirportStands();
// Removes the static aircraft and the live aircraft on its stands, saves what was learned and forgets the
// park airport.
void gf_leaveParkAirport();
// Saves the learned file when something was learned or a stored setting changed, and clears the park
// airport's state.
void lf_clearParkAirport();

}  // namespace orv
