#pragma once
// The SimConnect client of this platform: the operations the program calls on the simulator link and the
// messages it handles, with types of our own. On Linux it is the replacement client (replacement.cpp),
// which talks to the stand-in simulator (tools/simulator) over a local stream socket (local_socket.h) with
// the frames of wire.h, laid out as codec.h says. On Windows the calls go to the simulator's own client
// library, SimConnect.dll, loaded at run time (windows/simconnect.cpp); the stand-in SimConnect.dll of the
// tests holds the replacement client. What follows is the replacement's behaviour; the simulator's library
// has its own queue and bounds.
//
// Every call only queues a frame and sends it; answers and exceptions come later, as messages handed to the
// procedure given to SimConnect_CallDispatch, on the thread that dispatches. Calls are safe from any thread.
// A call made inside the dispatch procedure is sent when the procedure returns, so that a frame's batch of
// commands goes out in one write. The procedure runs without any lock of this library held, may call back
// into it (except SimConnect_Close), and whatever it throws leaves SimConnect_CallDispatch unchanged; the
// messages not yet handed over stay for the next dispatch.
//
// When the connection is lost (the simulator went away or sent a frame this client cannot read), the next
// dispatch hands over what had arrived and then one QUIT, unless the simulator sent its own; from then on
// every call fails.
//
// A simulator that reads more slowly than it is sent to: frames wait in the connection's queue until the
// socket takes them. A SetDataOnSimObject waits there at most once for each definition and object: while no
// byte of its frame has been sent, a newer call for the same definition and object replaces its data and its
// packet id in place (a frame of which a part is on its way is never touched, and a block of another size
// queues behind it). So a slow simulator gets the newest values, at most one frame of them per object, and
// what it reads is never a mix of two calls. A SetDataOnSimObject that would take the queue past
// kMaxQueuedSetDataBytes fails (kFail) and leaves the connection as it was. Every other call is queued up to
// kMaxQueuedBytes and never dropped: past that bound the simulator has read nothing for a very long time,
// and the connection counts as lost (the call fails, the next dispatch hands over QUIT).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::platform::simconnect {

using Result = std::int32_t;
inline constexpr Result kOk = 0;
inline constexpr Result kFail = -1;  // no connection, lost connection, or the send queue is full
inline constexpr Result kInvalidArgument =
    -2;  // a null handle or procedure, or a text or data block too large

class Connection;
using Handle = Connection*;

inline constexpr std::uint32_t kObjectIdUser = 0;  // the user aircraft, wherever an object id is asked
inline constexpr std::uint32_t kUnusedDatum = 0xFFFFFFFF;  // a definition entry without a datum id
inline constexpr std::uint32_t kNoGroup = 0xFFFFFFFF;      // the group of a system event
inline constexpr std::uint32_t kGroupPriorityHighest = 1;
inline constexpr std::size_t kMaxTextSize = 1024;       // names, titles and paths, in bytes
inline constexpr std::size_t kMaxDataSize = 60 * 1024;  // one SetDataOnSimObject block
// 8 MiB: about 95,000 position updates of 88 bytes, many frames of the largest traffic a program sends.
inline constexpr std::size_t kMaxQueuedSetDataBytes = 8 * 1024 * 1024;
// 32 MiB: about 400,000 commands of a few dozen bytes; at the pace of a program's other commands (events,
// creations, removals, requests: tens to hundreds a second) many minutes of a simulator that reads nothing.
inline constexpr std::size_t kMaxQueuedBytes = 32 * 1024 * 1024;

enum class DataType : std::uint32_t { int32 = 1, int64, float32, float64, string32, stringV };
enum class Period : std::uint32_t { once = 1, second };
enum class SimObjectType : std::uint32_t { user = 0, all, aircraft, helicopter, boat, ground };

// The id of every message the dispatch hands over.
enum class RecvId : std::uint32_t {
    null = 0,
    exception = 1,
    open = 2,
    quit = 3,
    event = 4,
    eventObjectAddRemove = 5,
    eventFilename = 6,
    eventFrame = 7,
    simObjectData = 8,
    simObjectDataByType = 9,
    assignedObjectId = 12,
    clientData = 16,
};

// Why the simulator refused a call; an EXCEPTION message names the packet id of the call (sendId).
enum class SimException : std::uint32_t {
    none = 0,
    unrecognizedId = 3,  // no such definition, request, event, object or group
    versionMismatch = 5,
    tooManyObjects = 11,
    invalidDataSize = 19,
    createObjectFailed = 22,
    loadFlightPlanFailed = 23,
    operationInvalidForObjectType = 24,
    // Numbered apart: refusals of the stand-in simulator with no number of their own on the link.
    unknownVariable = 101,
    unknownUnit = 102,
    dataTypeMismatch = 103,
    unknownEventName = 104,
    variableNotSettable = 105,
    definitionTooLarge = 106,
};

// Where and how a new AI object starts: degrees, feet, knots.
struct InitPosition {
    double latitude = 0.0;
    double longitude = 0.0;
    double altitude = 0.0;
    double pitch = 0.0;
    double bank = 0.0;
    double heading = 0.0;
    std::uint32_t onGround = 0;
    std::uint32_t airspeed = 0;
    bool operator==(const InitPosition&) const = default;
};

// Messages. Texts and data are views into the library's buffer, valid while the procedure runs. Two
// messages are equal when their fields are, texts and data compared by content.
struct Recv {
    RecvId id = RecvId::null;
    bool operator==(const Recv&) const = default;
};
struct RecvException : Recv {
    SimException exception = SimException::none;
    std::uint32_t sendId = 0;  // packet id of the refused call
    std::uint32_t index = 0;   // which part of the call: the variable's place in its definition, or 0
    bool operator==(const RecvException&) const = default;
};
struct RecvOpen : Recv {
    std::string_view applicationName;
    std::uint32_t applicationVersionMajor = 0;
    std::uint32_t applicationVersionMinor = 0;
    std::uint32_t applicationBuildMajor = 0;
    std::uint32_t applicationBuildMinor = 0;
    std::uint32_t simConnectVersionMajor = 0;
    std::uint32_t simConnectVersionMinor = 0;
    bool operator==(const RecvOpen&) const = default;
};
struct RecvQuit : Recv {
    bool operator==(const RecvQuit&) const = default;
};
struct RecvEvent : Recv {
    std::uint32_t groupId = kNoGroup;
    std::uint32_t eventId = 0;
    std::uint32_t data = 0;
    bool operator==(const RecvEvent&) const = default;
};
struct RecvEventObjectAddRemove : Recv {
    std::uint32_t eventId = 0;
    std::uint32_t objectId = 0;
    SimObjectType objectType = SimObjectType::aircraft;
    bool operator==(const RecvEventObjectAddRemove&) const = default;
};
struct RecvEventFilename : Recv {
    std::uint32_t eventId = 0;
    std::string_view fileName;
    bool operator==(const RecvEventFilename&) const = default;
};
struct RecvEventFrame : Recv {
    std::uint32_t eventId = 0;
    float frameRate = 0.0f;
    float simSpeed = 0.0f;
    bool operator==(const RecvEventFrame&) const = default;
};
// The values of one definition, packed in the order they were added (DataReader reads them).
struct RecvSimObjectData : Recv {
    std::uint32_t requestId = 0;
    std::uint32_t objectId = 0;
    std::uint32_t defineId = 0;
    std::uint32_t entryNumber = 0;  // 1-based place among the answers of one by-type request
    std::uint32_t outOf = 0;        // number of those answers
    std::span<const std::byte> data;
    bool operator==(const RecvSimObjectData& other) const;
};
struct RecvSimObjectDataByType : RecvSimObjectData {
    bool operator==(const RecvSimObjectDataByType&) const = default;
};
// The object id the simulator gave the AI object of a creation (its request id).
struct RecvAssignedObjectId : Recv {
    std::uint32_t requestId = 0;
    std::uint32_t objectId = 0;
    bool operator==(const RecvAssignedObjectId&) const = default;
};

// Reads the values of a data message in the order of their definition: INT32 and FLOAT32 take 4 bytes,
// INT64 and FLOAT64 8, STRING32 32 (the text up to its first NUL), STRINGV the text and one NUL.
// A value that is not there gives nullopt, and so does every later read. codec::DataWriter writes them.
class DataReader {
  public:
    explicit DataReader(std::span<const std::byte> data) : m_data(data) {}
    std::optional<std::int32_t> int32();
    std::optional<std::int64_t> int64();
    std::optional<float> float32();
    std::optional<double> float64();
    std::optional<std::string> string32();
    std::optional<std::string> stringV();

  private:
    bool take(void* out, std::size_t size);
    std::span<const std::byte> m_data;
    std::size_t m_at = 0;
    bool m_ok = true;
};

using DispatchProc = void (*)(const Recv& message, void* context);

// Where the client reports what keeps it from the simulator besides a simulator that is not running (no
// client library, a library without one of the functions, a message shorter than documented). Null, the
// default, drops these lines; the procedure may be called from any thread.
using LogProc = void (*)(std::string_view line);
void setLibraryLog(LogProc procedure);

// Connects to the simulator and introduces the client by name. Fails when nothing listens; only
// configuration 0 exists.
Result SimConnect_Open(Handle* handle, std::string_view name, std::uint32_t configIndex = 0);
// Sends what is still queued if the socket takes it at once, then closes; the handle is gone afterwards.
// Not from inside the dispatch procedure.
Result SimConnect_Close(Handle handle);
// Hands every message that has arrived to the procedure, then returns; never waits for one.
Result SimConnect_CallDispatch(Handle handle, DispatchProc procedure, void* context);

Result SimConnect_AddToDataDefinition(Handle handle, std::uint32_t defineId, std::string_view variable,
                                      std::string_view unit, DataType type = DataType::float64,
                                      float epsilon = 0.0f, std::uint32_t datumId = kUnusedDatum);
Result SimConnect_ClearDataDefinition(Handle handle, std::uint32_t defineId);
Result SimConnect_SubscribeToSystemEvent(Handle handle, std::uint32_t eventId, std::string_view name);
Result SimConnect_UnsubscribeFromSystemEvent(Handle handle, std::uint32_t eventId);
Result SimConnect_MapClientEventToSimEvent(Handle handle, std::uint32_t eventId, std::string_view name);
Result SimConnect_AddClientEventToNotificationGroup(Handle handle, std::uint32_t groupId,
                                                    std::uint32_t eventId, bool maskable = false);
Result SimConnect_SetNotificationGroupPriority(Handle handle, std::uint32_t groupId, std::uint32_t priority);
Result SimConnect_RequestDataOnSimObject(Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                         std::uint32_t objectId, Period period);
Result SimConnect_RequestDataOnSimObjectType(Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                             std::uint32_t radiusMeters, SimObjectType type);
// One block of unitSize bytes laid out as the definition: arrayCount 0 or 1 (arrays are not supported).
Result SimConnect_SetDataOnSimObject(Handle handle, std::uint32_t defineId, std::uint32_t objectId,
                                     std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                     const void* data);
Result SimConnect_TransmitClientEvent(Handle handle, std::uint32_t objectId, std::uint32_t eventId,
                                      std::uint32_t data, std::uint32_t groupId, std::uint32_t flags);
Result SimConnect_AICreateNonATCAircraft(Handle handle, std::string_view containerTitle,
                                         std::string_view tailNumber, const InitPosition& position,
                                         std::uint32_t requestId);
// The packet id of the last call sent on this connection (from any thread).
Result SimConnect_GetLastSentPacketID(Handle handle, std::uint32_t* packetId);
Result SimConnect_AIReleaseControl(Handle handle, std::uint32_t objectId, std::uint32_t requestId);
Result SimConnect_AIRemoveObject(Handle handle, std::uint32_t objectId, std::uint32_t requestId);
Result SimConnect_AISetAircraftFlightPlan(Handle handle, std::uint32_t objectId, std::string_view planPath,
                                          std::uint32_t requestId);

}  // namespace orv::platform::simconnect
