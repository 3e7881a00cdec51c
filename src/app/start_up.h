#pragma once
// The start-up thread: started by the window's start message 0x8001, at the first start and after every
// restart; it later becomes the main-loop thread.
namespace orv {

// Starts lf_startUpVLMR on a thread of its own and detaches it at once.
void lf_startStartUpThread();
// The start-up thread's body.
void lf_startUpVLMR();

}  // namespace orv
