// The shared run state of the shell.
#include "app/run_state.h"

namespace orv {

std::atomic<bool> g_rereadRequest{false};
std::atomic<bool> g_flushStaticRequest{false};
std::atomic<bool> g_renewalRequest{false};
std::atomic<bool> g_blockRequest{false};
std::atomic<bool> g_clearUnmatchedRequest{false};
std::atomic<std::int32_t> g_secondCount{0};
bool g_noFlightSpell = false;
std::int32_t g_noFlightCycles = 0;
bool g_renewalHalfway = false;

void gf_resetRunState() {
    // The list holds pointers because atomics cannot be copied. A request still pending is dropped
    // here and does not reach the next run.
    for (std::atomic<bool>* b : {&g_rereadRequest, &g_flushStaticRequest, &g_renewalRequest, &g_blockRequest,
                                 &g_clearUnmatchedRequest}) {
        *b = false;
    }
    g_secondCount = 0;
    g_noFlightSpell = false;
    g_noFlightCycles = 0;
    // Otherwise a renewal cut off between its two steps would go on with the second.
    g_renewalHalfway = false;
}

}  // namespace orv
