#pragma once
// The simulator's SimConnect client library, loaded at run time: SimConnect.dll from the program's own
// folder first, then from the installation folders of Prepar3D v6 and v5 that the registry names
// (HKLM "SOFTWARE\Lockheed Martin\Prepar3D v6" and "...v5", value "SetupPath", 64-bit view). Every function
// the program calls is resolved by its exported name; a library without one of them is not used.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/simconnect/library_api.h"

namespace orv::platform::simconnect {

struct ClientLibrary {
    void* module = nullptr;  // the HMODULE; the library stays loaded as long as the process runs
    library::OpenFn open = nullptr;
    library::CloseFn close = nullptr;
    library::CallDispatchFn callDispatch = nullptr;
    library::AddToDataDefinitionFn addToDataDefinition = nullptr;
    library::ClearDataDefinitionFn clearDataDefinition = nullptr;
    library::SubscribeToSystemEventFn subscribeToSystemEvent = nullptr;
    library::UnsubscribeFromSystemEventFn unsubscribeFromSystemEvent = nullptr;
    library::MapClientEventToSimEventFn mapClientEventToSimEvent = nullptr;
    library::AddClientEventToNotificationGroupFn addClientEventToNotificationGroup = nullptr;
    library::SetNotificationGroupPriorityFn setNotificationGroupPriority = nullptr;
    library::RequestDataOnSimObjectFn requestDataOnSimObject = nullptr;
    library::RequestDataOnSimObjectTypeFn requestDataOnSimObjectType = nullptr;
    library::SetDataOnSimObjectFn setDataOnSimObject = nullptr;
    library::TransmitClientEventFn transmitClientEvent = nullptr;
    library::AICreateNonATCAircraftFn aiCreateNonATCAircraft = nullptr;
    library::GetLastSentPacketIDFn getLastSentPacketID = nullptr;
    library::AIReleaseControlFn aiReleaseControl = nullptr;
    library::AIRemoveObjectFn aiRemoveObject = nullptr;
    library::AISetAircraftFlightPlanFn aiSetAircraftFlightPlan = nullptr;
};

// Loads the library file and resolves every function; null with the reason in `error` (the file does not
// load, or names the first function it lacks). A library without a function is unloaded again.
std::unique_ptr<ClientLibrary> loadClientLibrary(const std::filesystem::path& file, std::string& error);

// Where SimConnect.dll is looked for, in order: the program's folder, then each installation the registry
// names.
std::vector<std::filesystem::path> clientLibraryCandidates();

}  // namespace orv::platform::simconnect
