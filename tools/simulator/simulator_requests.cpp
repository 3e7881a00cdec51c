// The requests of a client, one frame each, as the stand-in simulator handles them.
#include <algorithm>
#include <iterator>
#include <string>

#include <fmt/format.h>

#include "simulator/simulator_impl.h"

namespace orv::simulator {

namespace {

using namespace detail;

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

bool Simulator::Impl::handleRequest(Client& client, std::uint16_t kind, std::span<const std::byte> body) {
    wire::Reader in(body);
    std::uint32_t packet = 0;
    if (kind < 1 || kind > wire::kLastRequest || !in.u32(packet)) {
        return false;
    }
    const auto request = static_cast<Request>(kind);
    if (request == Request::hello || !client.greeted) {
        return request == Request::hello && !client.greeted && handleHello(client, packet, in);
    }
    if (client.refused) {
        return true;
    }
    switch (request) {
        case Request::addToDataDefinition:
        case Request::clearDataDefinition:
            return handleDefinition(client, request, packet, in);
        case Request::requestData:
            return handleRequestData(client, packet, in);
        case Request::requestDataByType:
            return handleRequestByType(client, packet, in);
        case Request::setData:
            return handleSetData(client, packet, in);
        case Request::subscribeSystemEvent:
        case Request::unsubscribeSystemEvent:
        case Request::mapClientEvent:
        case Request::addClientEventToGroup:
        case Request::setGroupPriority:
        case Request::transmitClientEvent:
            return handleEvents(client, request, packet, in);
        case Request::aiCreateNonAtcAircraft:
        case Request::aiReleaseControl:
        case Request::aiRemoveObject:
        case Request::aiSetFlightPlan:
            return handleAi(client, request, packet, in);
        case Request::hello:
            break;
    }
    return false;
}

bool Simulator::Impl::handleHello(Client& client, std::uint32_t packet, wire::Reader& in) {
    std::uint32_t version = 0;
    std::string_view name;
    in.u32(version);
    in.text(name);
    if (!in.complete()) {
        return false;
    }
    client.name = name;
    client.greeted = true;
    log(fmt::format("client {} is \"{}\"", client.id, client.name));
    if (version != wire::kProtocolVersion) {
        client.refused = true;
        sendException(client, SimException::versionMismatch, packet, wire::kProtocolVersion);
        return true;
    }
    const auto& identity = m_options.identity;
    send(client, RecvId::open, [&](wire::Writer& out) {
        out.text(identity.name);
        for (const auto part : identity.version) {
            out.u32(part);
        }
        out.u32(wire::kProtocolVersion);
        out.u32(0);
    });
    return true;
}

bool Simulator::Impl::handleDefinition(Client& client, Request request, std::uint32_t packet,
                                       wire::Reader& in) {
    std::uint32_t defineId = 0;
    in.u32(defineId);
    if (request == Request::clearDataDefinition) {
        if (!in.complete()) {
            return false;
        }
        if (client.definitions.erase(defineId) == 0) {
            sendException(client, SimException::unrecognizedId, packet, 0);
        }
        std::erase_if(client.periodic, [&](const PeriodicRequest& r) { return r.defineId == defineId; });
        return true;
    }
    std::string_view variable;
    std::string_view unit;
    std::uint32_t type = 0;
    float epsilon = 0.0f;
    std::uint32_t datum = 0;
    in.text(variable);
    in.text(unit);
    in.u32(type);
    in.f32(epsilon);
    in.u32(datum);
    if (!in.complete()) {
        return false;
    }
    auto existing = client.definitions.find(defineId);
    const std::size_t place = existing == client.definitions.end() ? 0 : existing->second.size();
    DefinedVariable entry;
    const SimException refusal = defineVariable(variable, unit, static_cast<sc::DataType>(type), entry);
    if (refusal != SimException::none) {
        sendException(client, refusal, packet, static_cast<std::uint32_t>(place));
        return true;
    }
    // Every answer of the definition must fit one frame.
    std::size_t answer = kDataHeaderSize + maxEncodedSize(entry);
    if (existing != client.definitions.end()) {
        for (const auto& other : existing->second) {
            answer += maxEncodedSize(other);
        }
    }
    if (answer > wire::kMaxBodySize) {
        sendException(client, SimException::definitionTooLarge, packet, static_cast<std::uint32_t>(place));
        return true;
    }
    client.definitions[defineId].push_back(entry);
    return true;
}

bool Simulator::Impl::handleRequestData(Client& client, std::uint32_t packet, wire::Reader& in) {
    std::uint32_t requestId = 0;
    std::uint32_t defineId = 0;
    std::uint32_t objectId = 0;
    std::uint32_t period = 0;
    in.u32(requestId);
    in.u32(defineId);
    in.u32(objectId);
    in.u32(period);
    if (!in.complete()) {
        return false;
    }
    const auto definition = client.definitions.find(defineId);
    const SimObject* object = resolve(objectId);
    const bool knownPeriod = period == static_cast<std::uint32_t>(sc::Period::once) ||
                             period == static_cast<std::uint32_t>(sc::Period::second);
    if (definition == client.definitions.end() || object == nullptr || !knownPeriod) {
        sendException(client, SimException::unrecognizedId, packet, 0);
        return true;
    }
    // A new request under the same id replaces the old one.
    std::erase_if(client.periodic, [&](const PeriodicRequest& r) { return r.requestId == requestId; });
    sendData(client, RecvId::simObjectData, requestId, defineId, definition->second, *object, 1, 1);
    if (period == static_cast<std::uint32_t>(sc::Period::second)) {
        const auto framesPerSecond =
            static_cast<std::uint64_t>(std::max(1.0, std::round(m_world.frameRate())));
        client.periodic.push_back({requestId, defineId, object->id, m_world.frame() + framesPerSecond});
    }
    return true;
}

bool Simulator::Impl::handleRequestByType(Client& client, std::uint32_t packet, wire::Reader& in) {
    std::uint32_t requestId = 0;
    std::uint32_t defineId = 0;
    std::uint32_t radiusMeters = 0;
    std::uint32_t type = 0;
    in.u32(requestId);
    in.u32(defineId);
    in.u32(radiusMeters);
    in.u32(type);
    if (!in.complete()) {
        return false;
    }
    const auto definition = client.definitions.find(defineId);
    if (definition == client.definitions.end() ||
        type > static_cast<std::uint32_t>(sc::SimObjectType::ground)) {
        sendException(client, SimException::unrecognizedId, packet, 0);
        return true;
    }
    m_matches.clear();
    for (const auto& [id, object] : m_world.objects()) {
        if (lf_typeMatches(object, static_cast<sc::SimObjectType>(type)) &&
            m_world.distanceFromUserMeters(object) <= static_cast<double>(radiusMeters)) {
            m_matches.push_back(&object);
        }
    }
    const auto outOf = static_cast<std::uint32_t>(m_matches.size());
    for (std::uint32_t i = 0; i < outOf && !client.closed; ++i) {
        sendData(client, RecvId::simObjectDataByType, requestId, defineId, definition->second, *m_matches[i],
                 i + 1, outOf);
    }
    return true;
}

bool Simulator::Impl::handleSetData(Client& client, std::uint32_t packet, wire::Reader& in) {
    std::uint32_t defineId = 0;
    std::uint32_t objectId = 0;
    std::uint32_t flags = 0;
    in.u32(defineId);
    in.u32(objectId);
    in.u32(flags);
    if (!in.ok()) {
        return false;
    }
    const std::span<const std::byte> block = in.rest();
    const auto definition = client.definitions.find(defineId);
    SimObject* object = resolve(objectId);
    if (definition == client.definitions.end() || object == nullptr) {
        sendException(client, SimException::unrecognizedId, packet, 0);
        return true;
    }
    std::size_t size = 0;
    for (std::size_t i = 0; i < definition->second.size(); ++i) {
        const DefinedVariable& entry = definition->second[i];
        if (!entry.variable->settable) {
            sendException(client, SimException::variableNotSettable, packet, static_cast<std::uint32_t>(i));
            return true;
        }
        size += fixedEncodedSize(entry);
    }
    if (block.size() != size) {
        sendException(client, SimException::invalidDataSize, packet, 0);
        return true;
    }
    wire::Reader values(block);
    m_setValues.clear();
    for (const auto& entry : definition->second) {
        SetValue value{entry.variable, entry.index, 0.0};
        decodeValue(entry, values, value.value);
        m_setValues.push_back(value);
    }
    m_world.applySet(*object, m_setValues);
    return true;
}

bool Simulator::Impl::handleEvents(Client& client, Request request, std::uint32_t packet, wire::Reader& in) {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::string_view name;
    switch (request) {
        case Request::subscribeSystemEvent: {
            in.u32(first);
            in.text(name);
            if (!in.complete()) {
                return false;
            }
            const std::string lower = lowerAscii(name);
            const auto known = std::find_if(std::begin(kSystemEvents), std::end(kSystemEvents),
                                            [&](const SystemEventName& e) { return e.lowerName == lower; });
            if (known == std::end(kSystemEvents)) {
                sendException(client, SimException::unknownEventName, packet, 0);
                return true;
            }
            std::erase_if(client.subscriptions, [&](const Subscription& s) { return s.eventId == first; });
            client.subscriptions.push_back({first, known->kind});
            if (known->kind == SystemEvent::sim) {
                // The state as it is now, so that a client never has to wait for the next change.
                send(client, RecvId::event, [&](wire::Writer& out) {
                    out.u32(sc::kNoGroup);
                    out.u32(first);
                    out.u32(m_world.flightRunning() ? 1 : 0);
                });
            }
            return true;
        }
        case Request::unsubscribeSystemEvent:
            in.u32(first);
            if (!in.complete()) {
                return false;
            }
            if (std::erase_if(client.subscriptions,
                              [&](const Subscription& s) { return s.eventId == first; }) == 0) {
                sendException(client, SimException::unrecognizedId, packet, 0);
            }
            return true;
        case Request::mapClientEvent: {
            in.u32(first);
            in.text(name);
            if (!in.complete()) {
                return false;
            }
            std::string upper = upperAscii(name);
            if (!World::isKnownClientEvent(upper)) {
                sendException(client, SimException::unknownEventName, packet, 0);
                return true;
            }
            client.mappedEvents[first] = std::move(upper);
            return true;
        }
        case Request::addClientEventToGroup: {
            std::uint8_t maskable = 0;
            in.u32(first);
            in.u32(second);
            in.u8(maskable);
            if (!in.complete()) {
                return false;
            }
            if (client.mappedEvents.count(second) == 0) {
                sendException(client, SimException::unrecognizedId, packet, 0);
                return true;
            }
            client.groups[first].insert(second);
            return true;
        }
        case Request::setGroupPriority:
            in.u32(first);
            in.u32(second);
            if (!in.complete()) {
                return false;
            }
            if (client.groups.count(first) == 0) {
                sendException(client, SimException::unrecognizedId, packet, 0);
                return true;
            }
            client.groupPriorities[first] = second;
            return true;
        case Request::transmitClientEvent: {
            std::uint32_t data = 0;
            std::uint32_t group = 0;
            std::uint32_t flags = 0;
            in.u32(first);
            in.u32(second);
            in.u32(data);
            in.u32(group);
            in.u32(flags);
            if (!in.complete()) {
                return false;
            }
            SimObject* object = resolve(first);
            const auto mapped = client.mappedEvents.find(second);
            if (object == nullptr || mapped == client.mappedEvents.end()) {
                sendException(client, SimException::unrecognizedId, packet, object == nullptr ? 1 : 2);
                return true;
            }
            m_world.applyClientEvent(*object, mapped->second, data);
            return true;
        }
        default:
            return false;
    }
}

bool Simulator::Impl::handleAi(Client& client, Request request, std::uint32_t packet, wire::Reader& in) {
    if (request == Request::aiCreateNonAtcAircraft) {
        std::string_view title;
        std::string_view tail;
        sc::InitPosition position;
        std::uint32_t requestId = 0;
        in.text(title);
        in.text(tail);
        wire::getInitPosition(in, position);
        in.u32(requestId);
        if (!in.complete()) {
            return false;
        }
        m_world.requestCreation(client.id, packet, title, tail, position);
        return true;
    }
    std::uint32_t objectId = 0;
    std::uint32_t requestId = 0;
    std::string_view path;
    in.u32(objectId);
    if (request == Request::aiSetFlightPlan) {
        in.text(path);
    }
    in.u32(requestId);
    if (!in.complete()) {
        return false;
    }
    const std::uint32_t target = objectId == sc::kObjectIdUser ? m_world.userId() : objectId;
    SimException result = SimException::none;
    if (request == Request::aiReleaseControl) {
        result = m_world.release(target);
    } else if (request == Request::aiRemoveObject) {
        result = m_world.remove(target);
    } else {
        result = m_world.setFlightPlan(target, path);
    }
    if (result != SimException::none) {
        sendException(client, result, packet, 0);
    }
    return true;
}

}  // namespace orv::simulator
