#pragma once
// The C interface of the simulator's SimConnect client library (SimConnect.dll), as its public API reference
// gives it: only the functions, constants and receive structures this program uses, written here. The
// Windows binding (windows/simconnect.cpp) calls a library through these; the stand-in library
// (windows/stand_in_library.cpp) exports them over the replacement client.
//
// This file needs no system header: HANDLE and HWND are void*, DWORD is a 32-bit unsigned number, HRESULT
// and BOOL 32-bit signed ones. The calling convention is x64 Windows' only one.
//
// Between our messages (simconnect.h) and the library's structures:
// - fromLibraryMessage reads one structure the library handed over, after checking it against the size it
//   declares (dwSize) and the size of the buffer (cbData): a structure shorter than its documented fields,
//   or a dwSize past the buffer, is refused and never read;
// - toLibraryMessage lays one of our messages out as the library's structure (the stand-in library).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/simconnect/simconnect.h"

namespace orv::platform::simconnect::library {

using Dword = std::uint32_t;
using HResult = std::int32_t;
using Bool = std::int32_t;
using Handle = void*;

inline constexpr HResult kSOk = 0;
inline constexpr HResult kEFail = static_cast<HResult>(0x80004005);
inline constexpr HResult kEInvalidArg = static_cast<HResult>(0x80070057);
inline constexpr std::size_t kMaxPath = 260;

// SIMCONNECT_DATATYPE: the members this program uses.
enum class DataType : Dword { int32 = 1, int64 = 2, float32 = 3, float64 = 4, string32 = 6, stringV = 11 };
// SIMCONNECT_PERIOD.
enum class Period : Dword { never = 0, once = 1, visualFrame = 2, simFrame = 3, second = 4 };

// SIMCONNECT_RECV_ID and SIMCONNECT_SIMOBJECT_TYPE carry the same numbers as our RecvId and SimObjectType,
// and the documented members of SIMCONNECT_EXCEPTION the same as our SimException.
static_assert(static_cast<Dword>(RecvId::exception) == 1 && static_cast<Dword>(RecvId::open) == 2 &&
              static_cast<Dword>(RecvId::quit) == 3 && static_cast<Dword>(RecvId::event) == 4 &&
              static_cast<Dword>(RecvId::eventObjectAddRemove) == 5 &&
              static_cast<Dword>(RecvId::eventFilename) == 6 && static_cast<Dword>(RecvId::eventFrame) == 7 &&
              static_cast<Dword>(RecvId::simObjectData) == 8 &&
              static_cast<Dword>(RecvId::simObjectDataByType) == 9 &&
              static_cast<Dword>(RecvId::assignedObjectId) == 12);
static_assert(static_cast<Dword>(SimObjectType::user) == 0 &&
              static_cast<Dword>(SimObjectType::aircraft) == 2 &&
              static_cast<Dword>(SimObjectType::ground) == 5);
static_assert(static_cast<Dword>(SimException::unrecognizedId) == 3 &&
              static_cast<Dword>(SimException::tooManyObjects) == 11 &&
              static_cast<Dword>(SimException::invalidDataSize) == 19 &&
              static_cast<Dword>(SimException::createObjectFailed) == 22 &&
              static_cast<Dword>(SimException::loadFlightPlanFailed) == 23 &&
              static_cast<Dword>(SimException::operationInvalidForObjectType) == 24);

// The documentation derives each structure from SIMCONNECT_RECV (and the event ones from
// SIMCONNECT_RECV_EVENT); written out flat here, so that each has a standard layout whose offsets can be
// checked.
#pragma pack(push, 1)
struct InitPosition {
    double latitude;
    double longitude;
    double altitude;
    double pitch;
    double bank;
    double heading;
    Dword onGround;
    Dword airspeed;
};
struct Recv {
    Dword dwSize;
    Dword dwVersion;
    Dword dwID;
};
struct RecvException {
    Dword dwSize;
    Dword dwVersion;
    Dword dwID;
    Dword dwException;
    Dword dwSendID;
    Dword dwIndex;
};
struct RecvOpen {
    Dword dwSize;
    Dword dwVersion;
    Dword dwID;
    char szApplicationName[256];
    Dword dwApplicationVersionMajor;
    Dword dwApplicationVersionMinor;
    Dword dwApplicationBuildMajor;
    Dword dwApplicationBuildMinor;
    Dword dwSimConnectVersionMajor;
    Dword dwSimConnectVersionMinor;
    Dword dwSimConnectBuildMajor;
    Dword dwSimConnectBuildMinor;
    Dword dwReserved1;
    Dword dwReserved2;
};
struct RecvEvent {
    Dword dwSize;
    Dword dwVersion;
    Dword dwID;
    Dword uGroupID;
    Dword uEventID;
    Dword dwData;
};
struct RecvEventObjectAddRemove {
    Dword dwSize;
    Dword dwVersion;
    Dword dwID;
    Dword uGroupID;
    Dword uEventID;
    Dword dwData;
    Dword eObjType;
};
struct RecvEventFilename {
    Dword dwSize;
    Dword dwVersion;
    Dword dwID;
    Dword uGroupID;
    Dword uEventID;
    Dword dwData;
    char szFileName[kMaxPath];
    Dword dwFlags;
};
struct RecvEventFrame {
    Dword dwSize;
    Dword dwVersion;
    Dword dwID;
    Dword uGroupID;
    Dword uEventID;
    Dword dwData;
    float fFrameRate;
    float fSimSpeed;
};
struct RecvSimObjectData {
    Dword dwSize;
    Dword dwVersion;
    Dword dwID;
    Dword dwRequestID;
    Dword dwObjectID;
    Dword dwDefineID;
    Dword dwFlags;
    Dword dwentrynumber;
    Dword dwoutof;
    Dword dwDefineCount;
    Dword dwData;  // the first four bytes of the data, which runs on to dwSize
};
struct RecvAssignedObjectId {
    Dword dwSize;
    Dword dwVersion;
    Dword dwID;
    Dword dwRequestID;
    Dword dwObjectID;
};
#pragma pack(pop)

// The documented sizes and offsets.
static_assert(sizeof(InitPosition) == 56 && offsetof(InitPosition, heading) == 40 &&
              offsetof(InitPosition, onGround) == 48 && offsetof(InitPosition, airspeed) == 52);
static_assert(sizeof(Recv) == 12 && offsetof(Recv, dwVersion) == 4 && offsetof(Recv, dwID) == 8);
static_assert(sizeof(RecvException) == 24 && offsetof(RecvException, dwException) == 12 &&
              offsetof(RecvException, dwSendID) == 16 && offsetof(RecvException, dwIndex) == 20);
static_assert(sizeof(RecvOpen) == 308 && offsetof(RecvOpen, szApplicationName) == 12 &&
              offsetof(RecvOpen, dwApplicationVersionMajor) == 268 &&
              offsetof(RecvOpen, dwSimConnectVersionMajor) == 284 && offsetof(RecvOpen, dwReserved2) == 304);
static_assert(sizeof(RecvEvent) == 24 && offsetof(RecvEvent, uGroupID) == 12 &&
              offsetof(RecvEvent, uEventID) == 16 && offsetof(RecvEvent, dwData) == 20);
static_assert(sizeof(RecvEventObjectAddRemove) == 28 && offsetof(RecvEventObjectAddRemove, eObjType) == 24);
static_assert(sizeof(RecvEventFilename) == 288 && offsetof(RecvEventFilename, szFileName) == 24 &&
              offsetof(RecvEventFilename, dwFlags) == 284);
static_assert(sizeof(RecvEventFrame) == 32 && offsetof(RecvEventFrame, fFrameRate) == 24 &&
              offsetof(RecvEventFrame, fSimSpeed) == 28);
static_assert(sizeof(RecvSimObjectData) == 44 && offsetof(RecvSimObjectData, dwRequestID) == 12 &&
              offsetof(RecvSimObjectData, dwObjectID) == 16 &&
              offsetof(RecvSimObjectData, dwDefineID) == 20 &&
              offsetof(RecvSimObjectData, dwentrynumber) == 28 &&
              offsetof(RecvSimObjectData, dwoutof) == 32 && offsetof(RecvSimObjectData, dwData) == 40);
static_assert(sizeof(RecvAssignedObjectId) == 20 && offsetof(RecvAssignedObjectId, dwObjectID) == 16);

// Where the data of a SIMOBJECT_DATA structure begins.
inline constexpr std::size_t kSimObjectDataOffset = offsetof(RecvSimObjectData, dwData);

using DispatchProc = void (*)(Recv* data, Dword cbData, void* context);

// The functions, by the names the library exports.
using OpenFn = HResult (*)(Handle* handle, const char* name, void* window, Dword userEventWin32,
                           void* eventHandle, Dword configIndex);
using CloseFn = HResult (*)(Handle handle);
using CallDispatchFn = HResult (*)(Handle handle, DispatchProc procedure, void* context);
using AddToDataDefinitionFn = HResult (*)(Handle handle, Dword defineId, const char* datumName,
                                          const char* unitsName, DataType datumType, float epsilon,
                                          Dword datumId);
using ClearDataDefinitionFn = HResult (*)(Handle handle, Dword defineId);
using SubscribeToSystemEventFn = HResult (*)(Handle handle, Dword eventId, const char* systemEventName);
using UnsubscribeFromSystemEventFn = HResult (*)(Handle handle, Dword eventId);
using MapClientEventToSimEventFn = HResult (*)(Handle handle, Dword eventId, const char* eventName);
using AddClientEventToNotificationGroupFn = HResult (*)(Handle handle, Dword groupId, Dword eventId,
                                                        Bool maskable);
using SetNotificationGroupPriorityFn = HResult (*)(Handle handle, Dword groupId, Dword priority);
using RequestDataOnSimObjectFn = HResult (*)(Handle handle, Dword requestId, Dword defineId, Dword objectId,
                                             Period period, Dword flags, Dword origin, Dword interval,
                                             Dword limit);
using RequestDataOnSimObjectTypeFn = HResult (*)(Handle handle, Dword requestId, Dword defineId,
                                                 Dword radiusMeters, Dword type);
using SetDataOnSimObjectFn = HResult (*)(Handle handle, Dword defineId, Dword objectId, Dword flags,
                                         Dword arrayCount, Dword unitSize, void* data);
using TransmitClientEventFn = HResult (*)(Handle handle, Dword objectId, Dword eventId, Dword data,
                                          Dword groupId, Dword flags);
using AICreateNonATCAircraftFn = HResult (*)(Handle handle, const char* containerTitle,
                                             const char* tailNumber, InitPosition position, Dword requestId);
using GetLastSentPacketIDFn = HResult (*)(Handle handle, Dword* packetId);
using AIReleaseControlFn = HResult (*)(Handle handle, Dword objectId, Dword requestId);
using AIRemoveObjectFn = HResult (*)(Handle handle, Dword objectId, Dword requestId);
using AISetAircraftFlightPlanFn = HResult (*)(Handle handle, Dword objectId, const char* flightPlanPath,
                                              Dword requestId);

[[nodiscard]] DataType toLibrary(simconnect::DataType type);
[[nodiscard]] Period toLibrary(simconnect::Period period);
[[nodiscard]] InitPosition toLibrary(const simconnect::InitPosition& position);
[[nodiscard]] simconnect::InitPosition fromLibrary(const InitPosition& position);
// Our type of a library's data type or period; nullopt for one this program never asks for.
[[nodiscard]] std::optional<simconnect::DataType> fromLibrary(DataType type);
[[nodiscard]] std::optional<simconnect::Period> fromLibrary(Period period);

enum class ReadStatus {
    handed,    // the message was handed to the procedure
    skipped,   // a message this program does not handle
    tooShort,  // dwSize is below the documented size of the structure its id names, or past cbData
};
// Reads the structure at `data` (cbData bytes given by the library) and hands it to the procedure as our
// message. Texts are bounded by their arrays; a SIMOBJECT_DATA's data runs from its dwData to dwSize.
ReadStatus fromLibraryMessage(const void* data, std::size_t cbData, simconnect::DispatchProc procedure,
                              void* context);
// The documented size of the structure of a message id (0 for an id this program does not handle).
[[nodiscard]] std::size_t documentedSize(Dword id);

// Hands the line to the procedure of setLibraryLog, if any.
void writeLibraryLog(std::string_view line);

// Lays our message out as the library's structure (dwSize set, dwVersion 4) over `out`.
void toLibraryMessage(const simconnect::Recv& message, std::vector<std::byte>& out);

}  // namespace orv::platform::simconnect::library
