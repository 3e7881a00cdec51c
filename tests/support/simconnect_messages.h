/*
 * Flattens the different SimConnect message types into one record that owns its data, so a test
 * can look at messages after the dispatch call has returned. The recording function is handed to
 * the client together with a vector as its context and appends to it in the order of arrival; a
 * filter then picks the messages of one kind. Because all kinds share the record, the id has to be
 * looked at first: fields that a kind does not fill keep their defaults, and a 0 there says
 * nothing about the message.
 */
#pragma once
// Copies of the messages a SimConnect client handed to its dispatch procedure, kept beyond the procedure,
// for the tests of the clients and the simulator (on both systems).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/simconnect/simconnect.h"

namespace orv::test {

namespace sc = orv::platform::simconnect;

// A message as it was handed to the dispatch procedure, kept beyond the procedure.
struct Received {
    sc::RecvId id = sc::RecvId::null;
    sc::SimException exception = sc::SimException::none;
    // For an exception this is the packet the simulator complains about, to be compared with the
    // value SimConnect_GetLastSentPacketID gave right after the call.
    std::uint32_t sendId = 0;
    std::uint32_t index = 0;
    std::string text;  // OPEN: the application name; EVENT_FILENAME: the file name
    // OPEN only: application version major and minor, application build major and minor, then
    // SimConnect version major and minor.
    std::array<std::uint32_t, 6> version{};
    std::uint32_t groupId = 0;
    std::uint32_t eventId = 0;
    std::uint32_t data = 0;
    std::uint32_t objectId = 0;
    sc::SimObjectType objectType = sc::SimObjectType::user;
    float frameRate = 0.0f;
    std::uint32_t requestId = 0;
    std::uint32_t defineId = 0;
    std::uint32_t entryNumber = 0;
    std::uint32_t outOf = 0;
    // The raw values of an object data message, in the order of the data definition and without
    // any conversion.
    std::vector<std::byte> payload;
};

// A dispatch procedure: appends a copy of the message to the std::vector<Received> of the context.
inline void recordMessage(const sc::Recv& message, void* context) {
    Received r;
    r.id = message.id;
    // The id alone decides which derived type the message is cast to, and static_cast does not
    // check it. A new case must therefore name the very type that belongs to its id.
    switch (message.id) {
        case sc::RecvId::exception: {
            const auto& m = static_cast<const sc::RecvException&>(message);
            r.exception = m.exception;
            r.sendId = m.sendId;
            r.index = m.index;
            break;
        }
        case sc::RecvId::open: {
            const auto& m = static_cast<const sc::RecvOpen&>(message);
            r.text = m.applicationName;
            r.version = {m.applicationVersionMajor, m.applicationVersionMinor, m.applicationBuildMajor,
                         m.applicationBuildMinor,   m.simConnectVersionMajor,  m.simConnectVersionMinor};
            break;
        }
        case sc::RecvId::event: {
            const auto& m = static_cast<const sc::RecvEvent&>(message);
            r.groupId = m.groupId;
            r.eventId = m.eventId;
            r.data = m.data;
            break;
        }
        case sc::RecvId::eventObjectAddRemove: {
            const auto& m = static_cast<const sc::RecvEventObjectAddRemove&>(message);
            r.eventId = m.eventId;
            r.objectId = m.objectId;
            r.objectType = m.objectType;
            break;
        }
        case sc::RecvId::eventFilename: {
            const auto& m = static_cast<const sc::RecvEventFilename&>(message);
            r.eventId = m.eventId;
            r.text = m.fileName;
            break;
        }
        case sc::RecvId::eventFrame: {
            const auto& m = static_cast<const sc::RecvEventFrame&>(message);
            r.eventId = m.eventId;
            r.frameRate = m.frameRate;
            break;
        }
        case sc::RecvId::simObjectData:
        // Both kinds are read through the same structure; the id kept in the record still tells
        // them apart.
        case sc::RecvId::simObjectDataByType: {
            const auto& m = static_cast<const sc::RecvSimObjectData&>(message);
            r.requestId = m.requestId;
            r.objectId = m.objectId;
            r.defineId = m.defineId;
            r.entryNumber = m.entryNumber;
            r.outOf = m.outOf;
            // The bytes are copied because the record outlives the message.
            r.payload.assign(m.data.begin(), m.data.end());
            break;
        }
        case sc::RecvId::assignedObjectId: {
            const auto& m = static_cast<const sc::RecvAssignedObjectId&>(message);
            r.requestId = m.requestId;
            r.objectId = m.objectId;
            break;
        }
        // Kinds without fields of interest are recorded too, with their id alone, so that tests
        // can still count them.
        default:
            break;
    }
    // The context must point to a std::vector<Received>; the cast from void* cannot detect
    // anything else.
    static_cast<std::vector<Received>*>(context)->push_back(std::move(r));
}

// Keeps the order of arrival and returns copies, so the result stays valid when the source vector
// goes away. No match gives an empty vector.
inline std::vector<Received> only(const std::vector<Received>& messages, sc::RecvId id) {
    std::vector<Received> out;
    for (const auto& m : messages) {
        if (m.id == id) {
            out.push_back(m);
        }
    }
    return out;
}

}  // namespace orv::test
