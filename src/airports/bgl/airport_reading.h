#pragma once
// What the reader keeps while it reads one airport record. Every record starts with a fresh one, and each
// file task has its own, so tasks that read at the same time never share helipad numbers or ids.
#include <cstdint>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>

namespace orv {

struct AirportReading {
    std::string name;                                   // the airport's name collected so far
    std::unordered_set<std::string> ids;                // parking ids used in the record
    std::set<std::pair<double, double>> takenHelipads;  // latitude and longitude of the helipads taken
    std::int32_t helipadCounter = 1;                    // the number of the next helipad
    bool duplicate = false;                             // a parking id had to be changed
};

}  // namespace orv
