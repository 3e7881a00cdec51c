#pragma once
// The owner's side of gf_postToOwner (services.h): the run takes the state, drains the commands posted to
// it at the top of every main-loop cycle, and gives the state back when it ends.
namespace orv {

// The calling thread owns the state from now on: later posts are queued for it. Waits until a command that
// runs at once on another thread has finished, so a run never starts in the middle of one.
void gf_beginOwnerRun();
// Runs the commands queued so far, in the order posted (owner thread, at the top of each cycle).
void gf_runOwnerCommands();
// Runs what is still queued and gives the state back: later posts run at once again.
void gf_endOwnerRun();

}  // namespace orv
