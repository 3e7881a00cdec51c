// The stand-in SimConnect.dll: the functions of the simulator's client library with their C signatures and
// structures (library_api.h), over the replacement client, which talks to the stand-in simulator on
// 127.0.0.1. The Windows tests load it in place of the simulator's own library; no package holds it.
#include <string>
#include <vector>

#include "platform/simconnect/library_api.h"
#include "platform/simconnect/simconnect.h"

namespace sc = orv::platform::simconnect;
namespace lib = orv::platform::simconnect::library;

namespace {

// The handle crosses the C interface as an untyped pointer. The cast checks nothing, and null
// stays null for the inner functions to judge.
sc::Handle lf_connection(lib::Handle handle) {
    return static_cast<sc::Handle>(handle);
}

// Any result other than success or an invalid argument becomes the general failure, so a code
// added to sc::Result reaches the client as kEFail until it gets a case here.
lib::HResult lf_result(sc::Result result) {
    switch (result) {
        case sc::kOk:
            return lib::kSOk;
        case sc::kInvalidArgument:
            return lib::kEInvalidArg;
        default:
            return lib::kEFail;
    }
}

// The inner functions take std::string_view, which must not be built from a null pointer. A null
// text therefore goes on as an empty one.
const char* lf_text(const char* text) {
    return text == nullptr ? "" : text;
}

// What lf_forward needs to reach the client: its procedure, its own context, and a buffer that is
// used again for each message of one dispatch call.
struct Forward {
    lib::DispatchProc procedure;
    void* context;
    std::vector<std::byte> buffer;
};

// Our message as the library's structure, handed to the client's procedure.
void lf_forward(const sc::Recv& message, void* context) {
    // The context here is the Forward made in SimConnect_CallDispatch, not the client's; the
    // client's own travels inside it.
    auto& forward = *static_cast<Forward*>(context);
    lib::toLibraryMessage(message, forward.buffer);
    // The client gets a pointer into the shared buffer, which the next message overwrites. It must
    // copy what it wants to keep before its procedure returns.
    forward.procedure(reinterpret_cast<lib::Recv*>(forward.buffer.data()),
                      static_cast<lib::Dword>(forward.buffer.size()), forward.context);
}

}  // namespace

// C linkage keeps the exported names free of C++ mangling, so a program can look the functions up
// by their plain names at run time.
#define VLMR_EXPORT extern "C" __declspec(dllexport)

// The window, event number and event handle are accepted to keep the library's signature but not
// used, so no notice is sent through them; the client has to fetch its messages with
// SimConnect_CallDispatch.
VLMR_EXPORT lib::HResult SimConnect_Open(lib::Handle* handle, const char* name, void* /*window*/,
                                         lib::Dword /*userEventWin32*/, void* /*eventHandle*/,
                                         lib::Dword configIndex) {
    if (handle == nullptr) {
        return lib::kEInvalidArg;
    }
    sc::Handle connection = nullptr;
    // The sc:: qualifier matters here and in the functions below, since the exports bear the same
    // names as the functions they call. The handle is stored whatever the result, so a failed open
    // leaves null if the inner call set none.
    const auto result = sc::SimConnect_Open(&connection, lf_text(name), configIndex);
    *handle = connection;
    return lf_result(result);
}

VLMR_EXPORT lib::HResult SimConnect_Close(lib::Handle handle) {
    return lf_result(sc::SimConnect_Close(lf_connection(handle)));
}

// A missing procedure is refused here, because the inner call is given lf_forward, which is never
// null, and could not notice it.
VLMR_EXPORT lib::HResult SimConnect_CallDispatch(lib::Handle handle, lib::DispatchProc procedure,
                                                 void* context) {
    if (procedure == nullptr) {
        return lib::kEInvalidArg;
    }
    // Lives on this function's stack, so lf_forward may run only while the call below lasts.
    Forward forward{procedure, context, {}};
    return lf_result(sc::SimConnect_CallDispatch(lf_connection(handle), lf_forward, &forward));
}

VLMR_EXPORT lib::HResult SimConnect_AddToDataDefinition(lib::Handle handle, lib::Dword defineId,
                                                        const char* datumName, const char* unitsName,
                                                        lib::DataType datumType, float epsilon,
                                                        lib::Dword datumId) {
    // The library's type number is translated first, and an unknown one ends the call. A null
    // datum name is refused as well, whereas missing units are passed on as empty text. Both
    // checks come before the handle is looked at.
    const auto type = lib::fromLibrary(datumType);
    if (!type || datumName == nullptr) {
        return lib::kEInvalidArg;
    }
    return lf_result(sc::SimConnect_AddToDataDefinition(lf_connection(handle), defineId, datumName,
                                                        lf_text(unitsName), *type, epsilon, datumId));
}

VLMR_EXPORT lib::HResult SimConnect_ClearDataDefinition(lib::Handle handle, lib::Dword defineId) {
    return lf_result(sc::SimConnect_ClearDataDefinition(lf_connection(handle), defineId));
}

VLMR_EXPORT lib::HResult SimConnect_SubscribeToSystemEvent(lib::Handle handle, lib::Dword eventId,
                                                           const char* systemEventName) {
    return lf_result(
        sc::SimConnect_SubscribeToSystemEvent(lf_connection(handle), eventId, lf_text(systemEventName)));
}

VLMR_EXPORT lib::HResult SimConnect_UnsubscribeFromSystemEvent(lib::Handle handle, lib::Dword eventId) {
    return lf_result(sc::SimConnect_UnsubscribeFromSystemEvent(lf_connection(handle), eventId));
}

// A null event name reaches the inner function as empty text and is not refused here.
VLMR_EXPORT lib::HResult SimConnect_MapClientEventToSimEvent(lib::Handle handle, lib::Dword eventId,
                                                             const char* eventName) {
    return lf_result(
        sc::SimConnect_MapClientEventToSimEvent(lf_connection(handle), eventId, lf_text(eventName)));
}

VLMR_EXPORT lib::HResult SimConnect_AddClientEventToNotificationGroup(lib::Handle handle, lib::Dword groupId,
                                                                      lib::Dword eventId,
                                                                      lib::Bool maskable) {
    // The library's Bool is a number, so any value other than 0 counts as true.
    return lf_result(sc::SimConnect_AddClientEventToNotificationGroup(lf_connection(handle), groupId, eventId,
                                                                      maskable != 0));
}

VLMR_EXPORT lib::HResult SimConnect_SetNotificationGroupPriority(lib::Handle handle, lib::Dword groupId,
                                                                 lib::Dword priority) {
    return lf_result(sc::SimConnect_SetNotificationGroupPriority(lf_connection(handle), groupId, priority));
}

// Only the ids and the period are passed on. Flags, origin, interval and limit have no effect, so
// a client that asks for every third update, for instance, is not given that spacing by this
// function.
VLMR_EXPORT lib::HResult SimConnect_RequestDataOnSimObject(lib::Handle handle, lib::Dword requestId,
                                                           lib::Dword defineId, lib::Dword objectId,
                                                           lib::Period period, lib::Dword /*flags*/,
                                                           lib::Dword /*origin*/, lib::Dword /*interval*/,
                                                           lib::Dword /*limit*/) {
    // A period with no counterpart is refused here, before the handle is checked.
    const auto ours = lib::fromLibrary(period);
    if (!ours) {
        return lib::kEInvalidArg;
    }
    return lf_result(
        sc::SimConnect_RequestDataOnSimObject(lf_connection(handle), requestId, defineId, objectId, *ours));
}

VLMR_EXPORT lib::HResult SimConnect_RequestDataOnSimObjectType(lib::Handle handle, lib::Dword requestId,
                                                               lib::Dword defineId, lib::Dword radiusMeters,
                                                               lib::Dword type) {
    // The object type is cast without a check, unlike the period above, so the numbers of both
    // enumerations must agree.
    return lf_result(sc::SimConnect_RequestDataOnSimObjectType(
        lf_connection(handle), requestId, defineId, radiusMeters, static_cast<sc::SimObjectType>(type)));
}

// Count, unit size and data pointer go through as they come, so the client must keep them
// consistent with the memory it hands over.
VLMR_EXPORT lib::HResult SimConnect_SetDataOnSimObject(lib::Handle handle, lib::Dword defineId,
                                                       lib::Dword objectId, lib::Dword flags,
                                                       lib::Dword arrayCount, lib::Dword unitSize,
                                                       void* data) {
    return lf_result(sc::SimConnect_SetDataOnSimObject(lf_connection(handle), defineId, objectId, flags,
                                                       arrayCount, unitSize, data));
}

// The arguments keep the library's order. They are all plain numbers, so the compiler would not
// notice if two of them were swapped.
VLMR_EXPORT lib::HResult SimConnect_TransmitClientEvent(lib::Handle handle, lib::Dword objectId,
                                                        lib::Dword eventId, lib::Dword data,
                                                        lib::Dword groupId, lib::Dword flags) {
    return lf_result(
        sc::SimConnect_TransmitClientEvent(lf_connection(handle), objectId, eventId, data, groupId, flags));
}

VLMR_EXPORT lib::HResult SimConnect_AICreateNonATCAircraft(lib::Handle handle, const char* containerTitle,
                                                           const char* tailNumber, lib::InitPosition position,
                                                           lib::Dword requestId) {
    // The position comes by value, as in the library's C signature, and is converted into a
    // temporary that lasts until the inner call returns. That call takes it by reference and must
    // not keep the reference.
    return lf_result(sc::SimConnect_AICreateNonATCAircraft(lf_connection(handle), lf_text(containerTitle),
                                                           lf_text(tailNumber), lib::fromLibrary(position),
                                                           requestId));
}

// The pointer is passed on unchanged, null included, so the inner function writes straight into
// the client's variable.
VLMR_EXPORT lib::HResult SimConnect_GetLastSentPacketID(lib::Handle handle, lib::Dword* packetId) {
    return lf_result(sc::SimConnect_GetLastSentPacketID(lf_connection(handle), packetId));
}

VLMR_EXPORT lib::HResult SimConnect_AIReleaseControl(lib::Handle handle, lib::Dword objectId,
                                                     lib::Dword requestId) {
    return lf_result(sc::SimConnect_AIReleaseControl(lf_connection(handle), objectId, requestId));
}

// The tests build the library once more without this function, as a library the binding must refuse.
#ifndef VLMR_STAND_IN_WITHOUT_REMOVAL
VLMR_EXPORT lib::HResult SimConnect_AIRemoveObject(lib::Handle handle, lib::Dword objectId,
                                                   lib::Dword requestId) {
    return lf_result(sc::SimConnect_AIRemoveObject(lf_connection(handle), objectId, requestId));
}
#endif

// A null path goes on as empty text. The text is only borrowed from the client for the length of
// the call.
VLMR_EXPORT lib::HResult SimConnect_AISetAircraftFlightPlan(lib::Handle handle, lib::Dword objectId,
                                                            const char* flightPlanPath,
                                                            lib::Dword requestId) {
    return lf_result(sc::SimConnect_AISetAircraftFlightPlan(lf_connection(handle), objectId,
                                                            lf_text(flightPlanPath), requestId));
}
