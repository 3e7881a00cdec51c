#pragma once
// The one way other threads reach the state of the start-up / main-loop thread (the traffic, livery, stand
// and park-list state): commands posted to its owner. The run takes the state, drains the commands posted to
// it at the top of every main-loop cycle, and gives the state back when it ends.
#include <functional>

namespace orv {

// Runs `command` on the thread that owns the traffic, livery, stand and park-list state: queued for the
// top of the next main-loop cycle while a run owns that state, else at once on the calling thread (or, when
// another thread is running such a command just then, by that thread right after it: never two at once).
void gf_postToOwner(std::function<void()> command);

// The calling thread owns the state from now on: later posts are queued for it. Waits until a command that
// runs at once on another thread has finished, so a run never starts in the middle of one.
void gf_beginOwnerRun();
// Runs the commands queued so far, in the order posted (owner thread, at the top of each cycle).
void gf_runOwnerCommands();
// Runs what is still queued and gives the state back: later posts run at once again.
void gf_endOwnerRun();

}  // namespace orv
