// The data of this subsystem that the shell reads and writes.
#include "liveries/services.h"

namespace orv {

std::atomic<bool> g_liveriesProcessed{false};

}  // namespace orv
