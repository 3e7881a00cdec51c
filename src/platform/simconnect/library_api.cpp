// Between our messages and the structures of the simulator's client library (library_api.h).
#include "platform/simconnect/library_api.h"

#include <cstring>
#include <string_view>
#include <type_traits>

namespace orv::platform::simconnect::library {

namespace {

// The structure's fields copied out of the library's buffer: it may lie at any alignment.
template <class T>
T lf_read(const std::byte* data) {
    // memcpy into an object is only defined for trivially copyable types, so any other T must fail
    // to compile here.
    static_assert(std::is_trivially_copyable_v<T>);
    T value;
    // Reads sizeof(T) bytes without a check of its own: the caller must already know that many are
    // there, as fromLibraryMessage does from dwSize and cbData.
    std::memcpy(&value, data, sizeof value);
    return value;
}

// Ends at the first NUL, or at the capacity when the array holds none. The view points into the
// field itself, so it lasts only as long as the buffer behind it.
std::string_view lf_text(const char* field, std::size_t capacity) {
    return {field, ::strnlen(field, capacity)};
}

// Stamps the three header fields that begin each structure, then replaces whatever `out` held with
// the structure's bytes. The structure is taken by non-const reference because the header is
// written into it.
template <class T>
void lf_write(std::vector<std::byte>& out, T& structure, RecvId id) {
    structure.dwSize = sizeof structure;
    structure.dwVersion = 4;
    structure.dwID = static_cast<Dword>(id);
    const auto* bytes = reinterpret_cast<const std::byte*>(&structure);
    out.assign(bytes, bytes + sizeof structure);
}

// Cuts a text that does not fit, keeping one place for the NUL: a char[256] takes at most 255
// characters. The bytes after the NUL are left as they were, so callers pass a zeroed structure.
template <std::size_t N>
void lf_copyText(char (&field)[N], std::string_view text) {
    const std::size_t size = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), size);
    field[size] = '\0';
}

}  // namespace

// Inside this namespace a bare DataType is the library's and simconnect::DataType is ours. The
// members are matched by name, so the two enumerations need not share numbers.
DataType toLibrary(simconnect::DataType type) {
    switch (type) {
        case simconnect::DataType::int32:
            return DataType::int32;
        case simconnect::DataType::int64:
            return DataType::int64;
        case simconnect::DataType::float32:
            return DataType::float32;
        case simconnect::DataType::float64:
            return DataType::float64;
        case simconnect::DataType::string32:
            return DataType::string32;
        case simconnect::DataType::stringV:
            return DataType::stringV;
    }
    return static_cast<DataType>(0);  // SIMCONNECT_DATATYPE_INVALID: the library refuses it
}

Period toLibrary(simconnect::Period period) {
    switch (period) {
        case simconnect::Period::once:
            return Period::once;
        case simconnect::Period::second:
            return Period::second;
    }
    // Reached only by a value outside the cases above.
    return Period::never;
}

// The library's enumeration can hold any 32-bit number, so a value without a case, such as 5, is
// possible and gives nullopt.
std::optional<simconnect::DataType> fromLibrary(DataType type) {
    switch (type) {
        case DataType::int32:
            return simconnect::DataType::int32;
        case DataType::int64:
            return simconnect::DataType::int64;
        case DataType::float32:
            return simconnect::DataType::float32;
        case DataType::float64:
            return simconnect::DataType::float64;
        case DataType::string32:
            return simconnect::DataType::string32;
        case DataType::stringV:
            return simconnect::DataType::stringV;
    }
    return std::nullopt;
}

std::optional<simconnect::Period> fromLibrary(Period period) {
    switch (period) {
        case Period::once:
            return simconnect::Period::once;
        case Period::second:
            return simconnect::Period::second;
        // Takes never, visualFrame and simFrame as well as numbers outside the enumeration.
        default:
            return std::nullopt;
    }
}

// The values fill the structure by position, not by name. Six of them are doubles in a row, so
// swapping two, such as pitch and bank, would still compile.
InitPosition toLibrary(const simconnect::InitPosition& p) {
    return {p.latitude, p.longitude, p.altitude, p.pitch, p.bank, p.heading, p.onGround, p.airspeed};
}

simconnect::InitPosition fromLibrary(const InitPosition& p) {
    return {p.latitude, p.longitude, p.altitude, p.pitch, p.bank, p.heading, p.onGround, p.airspeed};
}

// Also serves as the list of ids fromLibraryMessage handles, since it skips an id that gives 0. A
// new message needs a case both here and in the switch there.
std::size_t documentedSize(Dword id) {
    switch (static_cast<RecvId>(id)) {
        case RecvId::exception:
            return sizeof(RecvException);
        case RecvId::open:
            return sizeof(RecvOpen);
        case RecvId::quit:
            return sizeof(Recv);
        case RecvId::event:
            return sizeof(RecvEvent);
        case RecvId::eventObjectAddRemove:
            return sizeof(RecvEventObjectAddRemove);
        case RecvId::eventFilename:
            return sizeof(RecvEventFilename);
        case RecvId::eventFrame:
            return sizeof(RecvEventFrame);
        // The data may be empty: dwData is where it begins, not a field of its own.
        case RecvId::simObjectData:
        case RecvId::simObjectDataByType:
            // This is 40, not the structure's full 44 bytes, so a message with no data at all
            // still passes the size check.
            return kSimObjectDataOffset;
        case RecvId::assignedObjectId:
            return sizeof(RecvAssignedObjectId);
        default:
            return 0;
    }
}

// Checks the header, then the declared size, then the size its id requires, and only then reads
// the fields. The procedure is called at most once, before this returns. Texts and data in the
// message are views into `data`, so a procedure that keeps them must copy them.
ReadStatus fromLibraryMessage(const void* data, std::size_t cbData, simconnect::DispatchProc procedure,
                              void* context) {
    const auto* bytes = static_cast<const std::byte*>(data);
    // The 12 header bytes must all be there before dwSize and dwID can be read.
    if (data == nullptr || cbData < sizeof(Recv)) {
        return ReadStatus::tooShort;
    }
    const auto head = lf_read<Recv>(bytes);
    // A dwSize below cbData is fine, and the bytes after it are ignored. One above it, such as 48
    // in a buffer of 44, would lead reads past the end.
    if (head.dwSize > cbData) {
        return ReadStatus::tooShort;
    }
    const std::size_t needed = documentedSize(head.dwID);
    // Comes before the size check below, so an id not handled is reported as skipped, not as too
    // short.
    if (needed == 0) {
        return ReadStatus::skipped;
    }
    // Together with the check above this gives needed <= dwSize <= cbData, which each read below
    // relies on. A longer structure is accepted and its extra bytes are not read, except for
    // object data, which runs to dwSize.
    if (head.dwSize < needed) {
        return ReadStatus::tooShort;
    }
    // The message is passed as its base, and the procedure tells the type by its id. A temporary
    // given to this lives until the call has returned.
    const auto hand = [&](const simconnect::Recv& message) {
        procedure(message, context);
        return ReadStatus::handed;
    };
    const auto id = static_cast<RecvId>(head.dwID);
    switch (id) {
        case RecvId::exception: {
            const auto m = lf_read<RecvException>(bytes);
            return hand(simconnect::RecvException{
                {id}, static_cast<SimException>(m.dwException), m.dwSendID, m.dwIndex});
        }
        case RecvId::open: {
            const auto* m = reinterpret_cast<const RecvOpen*>(bytes);  // the name is read in place
            const auto v = lf_read<RecvOpen>(bytes);
            return hand(simconnect::RecvOpen{{id},
                                             lf_text(m->szApplicationName, sizeof m->szApplicationName),
                                             v.dwApplicationVersionMajor,
                                             v.dwApplicationVersionMinor,
                                             v.dwApplicationBuildMajor,
                                             v.dwApplicationBuildMinor,
                                             v.dwSimConnectVersionMajor,
                                             v.dwSimConnectVersionMinor});
        }
        case RecvId::quit:
            return hand(simconnect::RecvQuit{{id}});
        case RecvId::event: {
            const auto m = lf_read<RecvEvent>(bytes);
            return hand(simconnect::RecvEvent{{id}, m.uGroupID, m.uEventID, m.dwData});
        }
        case RecvId::eventObjectAddRemove: {
            const auto m = lf_read<RecvEventObjectAddRemove>(bytes);
            // For this event dwData carries the object's id. The type number is cast unchanged, so
            // one without a name in SimObjectType still reaches the procedure.
            return hand(simconnect::RecvEventObjectAddRemove{
                {id}, m.uEventID, m.dwData, static_cast<SimObjectType>(m.eObjType)});
        }
        case RecvId::eventFilename: {
            const auto* m = reinterpret_cast<const RecvEventFilename*>(bytes);
            // RecvEventFilename begins with the same 24 bytes as RecvEvent, so the shorter
            // structure is enough for the event id and the name array need not be copied.
            const auto v = lf_read<RecvEvent>(bytes);
            return hand(simconnect::RecvEventFilename{{id}, v.uEventID, lf_text(m->szFileName, kMaxPath)});
        }
        case RecvId::eventFrame: {
            const auto m = lf_read<RecvEventFrame>(bytes);
            return hand(simconnect::RecvEventFrame{{id}, m.uEventID, m.fFrameRate, m.fSimSpeed});
        }
        case RecvId::simObjectData:
        case RecvId::simObjectDataByType: {
            // Only the fields before dwData are sure to be there.
            RecvSimObjectData m{};
            // Copying sizeof m would read four bytes too many from a message of exactly 40 bytes.
            std::memcpy(&m, bytes, kSimObjectDataOffset);
            simconnect::RecvSimObjectDataByType message;
            message.id = id;
            message.requestId = m.dwRequestID;
            message.objectId = m.dwObjectID;
            message.defineId = m.dwDefineID;
            message.entryNumber = m.dwentrynumber;
            message.outOf = m.dwoutof;
            // The length comes from dwSize, not cbData: a dwSize of 56 gives 16 bytes of data. The
            // subtraction cannot wrap, because dwSize is at least 40 by now.
            message.data = {bytes + kSimObjectDataOffset, head.dwSize - kSimObjectDataOffset};
            return hand(message);  // the procedure reads it by its id, as either type
        }
        case RecvId::assignedObjectId: {
            const auto m = lf_read<RecvAssignedObjectId>(bytes);
            return hand(simconnect::RecvAssignedObjectId{{id}, m.dwRequestID, m.dwObjectID});
        }
        default:
            return ReadStatus::skipped;
    }
}

// The id alone chooses the cast, and nothing checks it, so it must match the message's real type.
// Each structure starts zeroed, so a field our message has no value for goes out as 0.
void toLibraryMessage(const simconnect::Recv& message, std::vector<std::byte>& out) {
    switch (message.id) {
        case RecvId::exception: {
            const auto& m = static_cast<const simconnect::RecvException&>(message);
            RecvException s{};
            s.dwException = static_cast<Dword>(m.exception);
            s.dwSendID = m.sendId;
            s.dwIndex = m.index;
            return lf_write(out, s, message.id);
        }
        case RecvId::open: {
            const auto& m = static_cast<const simconnect::RecvOpen&>(message);
            RecvOpen s{};
            lf_copyText(s.szApplicationName, m.applicationName);
            s.dwApplicationVersionMajor = m.applicationVersionMajor;
            s.dwApplicationVersionMinor = m.applicationVersionMinor;
            s.dwApplicationBuildMajor = m.applicationBuildMajor;
            s.dwApplicationBuildMinor = m.applicationBuildMinor;
            s.dwSimConnectVersionMajor = m.simConnectVersionMajor;
            s.dwSimConnectVersionMinor = m.simConnectVersionMinor;
            return lf_write(out, s, message.id);
        }
        case RecvId::event: {
            const auto& m = static_cast<const simconnect::RecvEvent&>(message);
            RecvEvent s{};
            s.uGroupID = m.groupId;
            s.uEventID = m.eventId;
            s.dwData = m.data;
            return lf_write(out, s, message.id);
        }
        case RecvId::eventObjectAddRemove: {
            const auto& m = static_cast<const simconnect::RecvEventObjectAddRemove&>(message);
            RecvEventObjectAddRemove s{};
            // Our message carries no group, so the field is filled with kNoGroup;
            // fromLibraryMessage does not pass it on for this event.
            s.uGroupID = kNoGroup;
            s.uEventID = m.eventId;
            s.dwData = m.objectId;
            s.eObjType = static_cast<Dword>(m.objectType);
            return lf_write(out, s, message.id);
        }
        case RecvId::eventFilename: {
            const auto& m = static_cast<const simconnect::RecvEventFilename&>(message);
            RecvEventFilename s{};
            s.uGroupID = kNoGroup;
            s.uEventID = m.eventId;
            lf_copyText(s.szFileName, m.fileName);
            return lf_write(out, s, message.id);
        }
        case RecvId::eventFrame: {
            const auto& m = static_cast<const simconnect::RecvEventFrame&>(message);
            RecvEventFrame s{};
            s.uGroupID = kNoGroup;
            s.uEventID = m.eventId;
            s.fFrameRate = m.frameRate;
            s.fSimSpeed = m.simSpeed;
            return lf_write(out, s, message.id);
        }
        case RecvId::simObjectData:
        case RecvId::simObjectDataByType: {
            const auto& m = static_cast<const simconnect::RecvSimObjectData&>(message);
            RecvSimObjectData s{};
            s.dwRequestID = m.requestId;
            s.dwObjectID = m.objectId;
            s.dwDefineID = m.defineId;
            s.dwentrynumber = m.entryNumber;
            s.dwoutof = m.outOf;
            // Writes all 44 bytes, then cuts back to 40 so that the data starts where dwData lies.
            // `out` is overwritten before the data is copied, so m.data must not point into it.
            lf_write(out, s, message.id);
            out.resize(kSimObjectDataOffset);
            out.insert(out.end(), m.data.begin(), m.data.end());
            // The structure is never shorter than its documented size, however little data it holds.
            out.resize(std::max(out.size(), sizeof s));
            // Replaces the 44 that lf_write put in dwSize, the first field, with the size without
            // padding. Two bytes of data give a dwSize of 42 in a buffer of 44, and 16 bytes give
            // 56 in both. A reader thus gets back the exact length of the data.
            const auto size = static_cast<Dword>(kSimObjectDataOffset + m.data.size());
            std::memcpy(out.data(), &size, sizeof size);
            return;
        }
        case RecvId::assignedObjectId: {
            const auto& m = static_cast<const simconnect::RecvAssignedObjectId&>(message);
            RecvAssignedObjectId s{};
            s.dwRequestID = m.requestId;
            s.dwObjectID = m.objectId;
            return lf_write(out, s, message.id);
        }
        // A quit message ends here: it is the bare 12-byte header with its id. An id without a
        // case above is written the same way.
        default: {
            Recv s{};
            return lf_write(out, s, message.id);
        }
    }
}

}  // namespace orv::platform::simconnect::library
