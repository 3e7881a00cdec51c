#pragma once
// The start-up thread: started by the window's start message 0x8001, at the first start and after every
// restart; it reads the settings, finds the simulator, brings the liveries and airports in and then becomes
// the main-loop thread (the run). It owns the traffic, livery, stand and park-list state from its start to
// its end.
namespace orv {

// Starts lf_startUpVLMR on a thread of its own and detaches it at once. Nothing starts while an exit is
// under way or while the previous run has not ended.
void lf_startStartUpThread();
// The start-up thread's body. Every exception that reaches it goes to the reporter as "lf_startUpVLMR".
void lf_startUpVLMR();

// The settings, folders, update check, controls and the simulator's installation.
void lf_initialise();
// The output and airport folders, each created when missing. A file-system error is thrown.
void lf_createOutputFolders();
// Only without an install path: the installation from the registry. UserErrorException 151 or 153.
void lf_detectP3d();
// g_stockSceneryPath from SIM_INSTALL_PATH; a missing folder is told on the status line.
void lf_setStockAirportsPath();

}  // namespace orv
