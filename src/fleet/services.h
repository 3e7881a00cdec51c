#pragma once
// What the liveries and the airports use of the traffic side: the aircraft records and their lists, the
// live aircraft, the operations that remove aircraft and cancel queued creations, the simulator command
// queues and engine messages, the stands, the user aircraft and the parking callsign collection.
#include "fleet/aircraft_lists.h"
#include "fleet/aircraft_records.h"
#include "fleet/engine_messages.h"
#include "fleet/live_aircraft.h"
#include "fleet/parking_callsigns.h"
#include "fleet/sim_queues.h"
#include "fleet/stands.h"
#include "fleet/user_aircraft.h"
