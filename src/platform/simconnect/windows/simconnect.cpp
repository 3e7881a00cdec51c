/*
 * Answers every SimConnect call with an error result and keeps no state. Invalid arguments that it
 * checks for give kInvalidArgument, and whatever passes those checks gives kFail. Most calls get
 * their answer from lf_noLink, which looks at the handle alone.
 */
#include "platform/simconnect/simconnect.h"

namespace orv::platform::simconnect {

// The Windows build has no simulator link yet: the program talks to the simulator through its client
// library, which is still to come. Until then no connection opens, so the program keeps waiting for the
// simulator as when none runs, and every other call fails as on a lost connection.

Result SimConnect_Open(Handle* handle, std::string_view /*name*/, std::uint32_t /*configIndex*/) {
    // The place for the handle is checked before it is written. With a valid one the caller gets a
    // null handle along with kFail, so it holds no leftover value that looks like a connection.
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    *handle = nullptr;
    return kFail;
}

// Nothing is released here, as SimConnect_Open hands out no handle but null.
Result SimConnect_Close(Handle handle) {
    return handle == nullptr ? kInvalidArgument : kFail;
}

// The procedure is never called, so a caller must not wait for a message to arrive from it.
Result SimConnect_CallDispatch(Handle handle, DispatchProc procedure, void* /*context*/) {
    return handle == nullptr || procedure == nullptr ? kInvalidArgument : kFail;
}

namespace {

// Tells a call made without a handle from one made with a handle that has no connection behind it.
// The other arguments, such as names and ids, are not examined by the functions that return this.
Result lf_noLink(Handle handle) {
    return handle == nullptr ? kInvalidArgument : kFail;
}

}  // namespace

Result SimConnect_AddToDataDefinition(Handle handle, std::uint32_t, std::string_view, std::string_view,
                                      DataType, float, std::uint32_t) {
    return lf_noLink(handle);
}
Result SimConnect_ClearDataDefinition(Handle handle, std::uint32_t) {
    return lf_noLink(handle);
}
Result SimConnect_SubscribeToSystemEvent(Handle handle, std::uint32_t, std::string_view) {
    return lf_noLink(handle);
}
Result SimConnect_UnsubscribeFromSystemEvent(Handle handle, std::uint32_t) {
    return lf_noLink(handle);
}
Result SimConnect_MapClientEventToSimEvent(Handle handle, std::uint32_t, std::string_view) {
    return lf_noLink(handle);
}
Result SimConnect_AddClientEventToNotificationGroup(Handle handle, std::uint32_t, std::uint32_t, bool) {
    return lf_noLink(handle);
}
Result SimConnect_SetNotificationGroupPriority(Handle handle, std::uint32_t, std::uint32_t) {
    return lf_noLink(handle);
}
Result SimConnect_RequestDataOnSimObject(Handle handle, std::uint32_t, std::uint32_t, std::uint32_t, Period) {
    return lf_noLink(handle);
}
Result SimConnect_RequestDataOnSimObjectType(Handle handle, std::uint32_t, std::uint32_t, std::uint32_t,
                                             SimObjectType) {
    return lf_noLink(handle);
}
Result SimConnect_SetDataOnSimObject(Handle handle, std::uint32_t, std::uint32_t, std::uint32_t,
                                     std::uint32_t, std::uint32_t, const void*) {
    return lf_noLink(handle);
}
Result SimConnect_TransmitClientEvent(Handle handle, std::uint32_t, std::uint32_t, std::uint32_t,
                                      std::uint32_t, std::uint32_t) {
    return lf_noLink(handle);
}
// The position is taken by reference and not read.
Result SimConnect_AICreateNonATCAircraft(Handle handle, std::string_view, std::string_view,
                                         const InitPosition&, std::uint32_t) {
    return lf_noLink(handle);
}
// The id is set to 0 before the handle is checked, so the caller reads a defined value even when
// the call fails. A null packetId is allowed and does not change the result.
Result SimConnect_GetLastSentPacketID(Handle handle, std::uint32_t* packetId) {
    if (packetId != nullptr) {
        *packetId = 0;
    }
    return lf_noLink(handle);
}
Result SimConnect_AIReleaseControl(Handle handle, std::uint32_t, std::uint32_t) {
    return lf_noLink(handle);
}
Result SimConnect_AIRemoveObject(Handle handle, std::uint32_t, std::uint32_t) {
    return lf_noLink(handle);
}
Result SimConnect_AISetAircraftFlightPlan(Handle handle, std::uint32_t, std::string_view, std::uint32_t) {
    return lf_noLink(handle);
}

}  // namespace orv::platform::simconnect
