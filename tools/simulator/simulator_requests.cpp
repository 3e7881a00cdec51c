// The requests of a client, one frame each, as the stand-in simulator handles them.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "simulator/simulator_impl.h"

namespace orv::simulator {

namespace {

using namespace detail;

// The user object is recognised by its flag and not by its type, so it answers to user and also to
// the type it carries itself.
bool lf_typeMatches(const SimObject& object, sc::SimObjectType type) {
    switch (type) {
        case sc::SimObjectType::user:
            return object.user;
        case sc::SimObjectType::all:
            return true;
        default:
            return object.type == type;
    }
}

}  // namespace

// Returns false for a frame that is malformed or out of turn, and true once it has been dealt
// with, even when the handler answered with an exception. The checks run from cheap to costly:
// kind and packet id, the greeting order, the refused state, and only then the body.
bool Simulator::Impl::handleRequest(Client& client, std::uint16_t kind, std::span<const std::byte> body) {
    std::uint32_t packet = 0;
    if (!codec::isRequestKind(kind) || !codec::decodePacketId(body, packet)) {
        return false;
    }
    // One hello, and before anything else.
    if ((kind == static_cast<std::uint16_t>(Request::hello)) == client.greeted) {
        // Both sides of the comparison agree in just the two forbidden cases: a hello from a
        // client already greeted (true and true), and another request from one not yet greeted
        // (false and false).
        return false;
    }
    // Has to come before the body is decoded: a different protocol may lay out its bodies
    // differently, and a failed decode would return false.
    if (client.refused) {
        return true;  // a client of another protocol version: its frames need not be ours
    }
    codec::AnyRequest request;
    if (!codec::decodeAnyRequest(kind, body, packet, request)) {
        return false;
    }
    // The type held by the variant picks the handle overload, so a new request type needs its own
    // overload or this does not compile.
    std::visit([&](const auto& r) { handle(client, packet, r); }, request);
    return true;
}

// Greets the client with the configured identity, or refuses it when its protocol version differs
// from this one.
void Simulator::Impl::handle(Client& client, std::uint32_t packet, const codec::Hello& request) {
    client.name = request.name;
    // Set before the version check, so that later frames of a refused client pass the greeting
    // test in handleRequest and reach its refused branch.
    client.greeted = true;
    log(fmt::format("client {} is \"{}\"", client.id, client.name));
    if (request.protocolVersion != wire::kProtocolVersion) {
        client.refused = true;
        // The index field carries the version spoken here, not a position in the request.
        sendException(client, SimException::versionMismatch, packet, wire::kProtocolVersion);
        return;
    }
    const auto& identity = m_options.identity;
    auto open = codec::newMessage<sc::RecvOpen>();
    open.applicationName = identity.name;
    open.applicationVersionMajor = identity.version[0];
    open.applicationVersionMinor = identity.version[1];
    open.applicationBuildMajor = identity.version[2];
    open.applicationBuildMinor = identity.version[3];
    open.simConnectVersionMajor = wire::kProtocolVersion;
    open.simConnectVersionMinor = 0;
    send(client, open);
}

// Forgets a definition together with the periodic requests that use it.
void Simulator::Impl::handle(Client& client, std::uint32_t packet,
                             const codec::ClearDataDefinition& request) {
    if (client.definitions.erase(request.defineId) == 0) {
        sendException(client, SimException::unrecognizedId, packet, 0);
    }
    // A periodic request names its definition by id only, so it must not outlive it. For an
    // unknown id this finds nothing, as RequestData accepts only ids that are defined.
    std::erase_if(client.periodic, [&](const PeriodicRequest& r) { return r.defineId == request.defineId; });
}

// Appends one variable to a definition and creates the definition with its first one. Nothing is
// stored until every check has passed, so a refused first variable leaves no empty definition
// behind.
void Simulator::Impl::handle(Client& client, std::uint32_t packet,
                             const codec::AddToDataDefinition& request) {
    auto existing = client.definitions.find(request.defineId);
    // The position the new variable would take, counted from 0; a refusal carries it as its index.
    // With two variables already defined it is 2.
    const std::size_t place = existing == client.definitions.end() ? 0 : existing->second.size();
    DefinedVariable entry;
    const SimException refusal = defineVariable(request.variable, request.unit, request.type, entry);
    if (refusal != SimException::none) {
        sendException(client, refusal, packet, static_cast<std::uint32_t>(place));
        return;
    }
    // Every answer of the definition must fit one frame.
    std::size_t answer = kDataHeaderSize + maxEncodedSize(entry);
    // The sum takes each variable at its largest. A float64 beside a string32 counts 8 + 32 = 40
    // bytes on top of the data header.
    if (existing != client.definitions.end()) {
        for (const auto& other : existing->second) {
            answer += maxEncodedSize(other);
        }
    }
    if (answer > wire::kMaxBodySize) {
        sendException(client, SimException::definitionTooLarge, packet, static_cast<std::uint32_t>(place));
        return;
    }
    // The order of adding is the order in which SetData reads the values back. Duplicates are not
    // filtered: a variable added twice holds two places.
    client.definitions[request.defineId].push_back(entry);
}

// Answers at once with the object's present values and, for a period of one second, also enters a
// periodic request. All checks come before the old request is erased, so a refused one leaves its
// predecessor running.
void Simulator::Impl::handle(Client& client, std::uint32_t packet, const codec::RequestData& request) {
    const auto definition = client.definitions.find(request.defineId);
    const SimObject* object = resolve(request.objectId);
    // Only these two periods are supported; another one is refused with the same exception as an
    // unknown id.
    const bool knownPeriod = request.period == sc::Period::once || request.period == sc::Period::second;
    if (definition == client.definitions.end() || object == nullptr || !knownPeriod) {
        sendException(client, SimException::unrecognizedId, packet, 0);
        return;
    }
    // A new request under the same id replaces the old one.
    std::erase_if(client.periodic,
                  [&](const PeriodicRequest& r) { return r.requestId == request.requestId; });
    // Sent for both periods as entry 1 of 1. As the erasing above does not look at the period, a
    // request for once also ends a periodic one with the same id.
    sendData(client, RecvId::simObjectData, request.requestId, request.defineId, definition->second, *object,
             1, 1);
    if (request.period == sc::Period::second) {
        // The period is counted in frames. At 29.97 frames per second it is 30, so a request made
        // at frame 100 is next due at frame 130; a rate that rounds to 0 still gives 1.
        const auto framesPerSecond =
            static_cast<std::uint64_t>(std::max(1.0, std::round(m_world.frameRate())));
        // Stores the id of the object found, not the one requested, so 0 for the user aircraft is
        // already resolved here.
        client.periodic.push_back(
            {request.requestId, request.defineId, object->id, m_world.frame() + framesPerSecond});
    }
}

// Sends one answer for each object of the type within the radius, the border included. When none
// matches, nothing is sent at all.
void Simulator::Impl::handle(Client& client, std::uint32_t packet, const codec::RequestDataByType& request) {
    const auto definition = client.definitions.find(request.defineId);
    // The type is compared as a number, because the client may send a value that is no enumerator.
    if (definition == client.definitions.end() ||
        static_cast<std::uint32_t>(request.type) > static_cast<std::uint32_t>(sc::SimObjectType::ground)) {
        sendException(client, SimException::unrecognizedId, packet, 0);
        return;
    }
    // Matches are collected first because every answer states the total. The pointers lead into
    // the world's objects and are used only within this call.
    m_matches.clear();
    for (const auto& [id, object] : m_world.objects()) {
        if (lf_typeMatches(object, request.type) &&
            m_world.distanceFromUserMeters(object) <= static_cast<double>(request.radiusMeters)) {
            m_matches.push_back(&object);
        }
    }
    const auto outOf = static_cast<std::uint32_t>(m_matches.size());
    // Sending can disconnect a client whose queue is full, so closed is tested before each answer.
    // Entries count from 1: three matches go out as 1, 2 and 3 of 3.
    for (std::uint32_t i = 0; i < outOf && !client.closed; ++i) {
        sendData(client, RecvId::simObjectDataByType, request.requestId, request.defineId, definition->second,
                 *m_matches[i], i + 1, outOf);
    }
}

// Writes a block of values to an object, in the order of the definition. Settability and size are
// checked for the whole definition first, so these refusals leave the object untouched.
void Simulator::Impl::handle(Client& client, std::uint32_t packet, const codec::SetData& request) {
    const auto definition = client.definitions.find(request.defineId);
    SimObject* object = resolve(request.objectId);
    if (definition == client.definitions.end() || object == nullptr) {
        sendException(client, SimException::unrecognizedId, packet, 0);
        return;
    }
    std::size_t size = 0;
    for (std::size_t i = 0; i < definition->second.size(); ++i) {
        const DefinedVariable& entry = definition->second[i];
        if (!entry.variable->settable) {
            // The index tells the client which variable of its definition is read-only.
            sendException(client, SimException::variableNotSettable, packet, static_cast<std::uint32_t>(i));
            return;
        }
        size += fixedEncodedSize(entry);
    }
    // The size must match exactly: a float64 and an int32 need 12 bytes, and 11 or 13 are refused.
    if (request.block.size() != size) {
        sendException(client, SimException::invalidDataSize, packet, 0);
        return;
    }
    sc::DataReader values(request.block);
    // A member serves as the list so that its memory is reused from one request to the next.
    m_setValues.clear();
    for (const auto& entry : definition->second) {
        SetValue value{entry.variable, entry.index, 0.0};
        decodeValue(entry, values, value.value);
        m_setValues.push_back(value);
    }
    // The values are handed over together, already converted to the units the objects store.
    m_world.applySet(*object, m_setValues);
}

// Subscribes the client's event id to a system event, whose name may be in any case. Subscribing
// again under the same id replaces the earlier subscription, while two ids may share one event.
void Simulator::Impl::handle(Client& client, std::uint32_t packet,
                             const codec::SubscribeSystemEvent& request) {
    const std::string lower = lowerAscii(request.name);
    const auto known = std::find_if(std::begin(kSystemEvents), std::end(kSystemEvents),
                                    [&](const SystemEventName& e) { return e.lowerName == lower; });
    if (known == std::end(kSystemEvents)) {
        sendException(client, SimException::unknownEventName, packet, 0);
        return;
    }
    std::erase_if(client.subscriptions, [&](const Subscription& s) { return s.eventId == request.eventId; });
    client.subscriptions.push_back({request.eventId, known->kind});
    if (known->kind == SystemEvent::sim) {
        // The state as it is now, so that a client never has to wait for the next change.
        sendEvent(client, request.eventId, m_world.flightRunning() ? 1 : 0);
    }
}

// An event id has at most one subscription, so the number erased is 0 or 1, and 0 means the id was
// unknown.
void Simulator::Impl::handle(Client& client, std::uint32_t packet,
                             const codec::UnsubscribeSystemEvent& request) {
    if (std::erase_if(client.subscriptions,
                      [&](const Subscription& s) { return s.eventId == request.eventId; }) == 0) {
        sendException(client, SimException::unrecognizedId, packet, 0);
    }
}

// Ties an event id of the client to a simulator event, kept in upper case. Mapping the same id
// again overwrites the name.
void Simulator::Impl::handle(Client& client, std::uint32_t packet, const codec::MapClientEvent& request) {
    std::string upper = upperAscii(request.name);
    if (!World::isKnownClientEvent(upper)) {
        sendException(client, SimException::unknownEventName, packet, 0);
        return;
    }
    client.mappedEvents[request.eventId] = std::move(upper);
}

// The event must be mapped first. The group comes into being with its first event, and adding an
// event twice changes nothing.
void Simulator::Impl::handle(Client& client, std::uint32_t packet,
                             const codec::AddClientEventToGroup& request) {
    if (client.mappedEvents.count(request.eventId) == 0) {
        sendException(client, SimException::unrecognizedId, packet, 0);
        return;
    }
    client.groups[request.groupId].insert(request.eventId);
}

// A group exists only once an event has been added to it, so a priority sent earlier is refused.
void Simulator::Impl::handle(Client& client, std::uint32_t packet, const codec::SetGroupPriority& request) {
    if (client.groups.count(request.groupId) == 0) {
        sendException(client, SimException::unrecognizedId, packet, 0);
        return;
    }
    client.groupPriorities[request.groupId] = request.priority;
}

// Applies a mapped event to an object; the event needs no group for this.
void Simulator::Impl::handle(Client& client, std::uint32_t packet,
                             const codec::TransmitClientEvent& request) {
    SimObject* object = resolve(request.objectId);
    const auto mapped = client.mappedEvents.find(request.eventId);
    if (object == nullptr || mapped == client.mappedEvents.end()) {
        // Index 1 points at the object and 2 at the event; when both are unknown, the object is
        // reported.
        sendException(client, SimException::unrecognizedId, packet, object == nullptr ? 1 : 2);
        return;
    }
    m_world.applyClientEvent(*object, mapped->second, request.data);
}

// Sends no answer itself. The outcome comes back through the listener calls objectCreated and
// creationFailed, which find their client by the id passed here.
void Simulator::Impl::handle(Client& client, std::uint32_t packet,
                             const codec::AiCreateNonAtcAircraft& request) {
    m_world.requestCreation(client.id, packet, request.requestId, request.containerTitle, request.tailNumber,
                            request.position);
}

void Simulator::Impl::handle(Client& client, std::uint32_t packet, const codec::AiReleaseControl& request) {
    finishAi(client, packet, m_world.release(resolveId(request.objectId)));
}

void Simulator::Impl::handle(Client& client, std::uint32_t packet, const codec::AiRemoveObject& request) {
    finishAi(client, packet, m_world.remove(resolveId(request.objectId)));
}

void Simulator::Impl::handle(Client& client, std::uint32_t packet, const codec::AiSetFlightPlan& request) {
    finishAi(client, packet, m_world.setFlightPlan(resolveId(request.objectId), request.planPath));
}

// Shared end of the requests that act on an existing object: success is silent, and only a refusal
// is answered.
void Simulator::Impl::finishAi(Client& client, std::uint32_t packet, SimException result) {
    if (result != SimException::none) {
        sendException(client, result, packet, 0);
    }
}

}  // namespace orv::simulator
