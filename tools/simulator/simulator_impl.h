#pragma once
// The inner parts of the stand-in simulator's server, shared by its two source files: the state of one
// connected client and the class behind Simulator.
#include <algorithm>
#include <cassert>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "platform/simconnect/codec.h"
#include "platform/simconnect/local_socket.h"
#include "platform/simconnect/wire.h"
#include "simulator/simulator.h"

namespace orv::simulator {
namespace codec = sc::codec;
}  // namespace orv::simulator

namespace orv::simulator::detail {

namespace wire = sc::wire;
using sc::RecvId;
using sc::SimException;
using wire::Request;

inline constexpr std::size_t kReadChunk = 64 * 1024;
// After a connection could not be taken the listening socket rests this long, doubled after each failure
// in a row up to the longest.
inline constexpr std::chrono::milliseconds kFirstAcceptPause{100};
inline constexpr std::chrono::milliseconds kLongestAcceptPause{2000};
// One client is read at most this much in one pump, so that a busy one cannot starve the others.
inline constexpr std::size_t kMaxReadPerPump = 1024 * 1024;
// What a data answer takes ahead of its values.
inline constexpr std::size_t kDataHeaderSize =
    codec::messageFrameSize(sc::RecvSimObjectData{}) - wire::kHeaderSize;

enum class SystemEvent { sim, objectAdded, objectRemoved, frame, positionChanged, flightLoaded };

struct SystemEventName {
    std::string_view lowerName;
    SystemEvent kind;
};
inline constexpr SystemEventName kSystemEvents[] = {
    {"sim", SystemEvent::sim},
    {"objectadded", SystemEvent::objectAdded},
    {"objectremoved", SystemEvent::objectRemoved},
    {"frame", SystemEvent::frame},
    {"positionchanged", SystemEvent::positionChanged},
    {"flightloaded", SystemEvent::flightLoaded},
};

struct Subscription {
    std::uint32_t eventId = 0;
    SystemEvent kind = SystemEvent::sim;
};

struct PeriodicRequest {
    std::uint32_t requestId = 0;
    std::uint32_t defineId = 0;
    std::uint32_t objectId = 0;
    std::uint64_t nextFrame = 0;
};

struct Client {
    int id = 0;
    sc::LinkSocket socket;
    std::string name;
    bool greeted = false;
    bool refused = false;  // a client of another protocol version: heard, never answered
    bool closed = false;
    std::chrono::steady_clock::time_point connectedAt;
    std::vector<std::byte> in;  // a frame of which only a part has been read; no memory otherwise
    std::vector<std::byte> out;
    std::size_t outStart = 0;
    std::size_t peakQueued = 0;
    std::uint64_t droppedFrameEvents = 0;
    std::map<std::uint32_t, std::vector<DefinedVariable>> definitions;
    std::vector<Subscription> subscriptions;
    std::map<std::uint32_t, std::string> mappedEvents;  // client event id -> simulator event name
    std::map<std::uint32_t, std::set<std::uint32_t>> groups;
    std::map<std::uint32_t, std::uint32_t> groupPriorities;
    std::vector<PeriodicRequest> periodic;

    [[nodiscard]] std::size_t queued() const { return out.size() - outStart; }
};

}  // namespace orv::simulator::detail

namespace orv::simulator {

class Simulator::Impl final : public WorldListener {
  public:
    using Client = detail::Client;
    using SystemEvent = detail::SystemEvent;
    using Request = detail::Request;
    using RecvId = detail::RecvId;
    using SimException = detail::SimException;

    explicit Impl(SimulatorOptions options);
    ~Impl() override;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void pump(std::chrono::nanoseconds wait);
    void runFrame();
    void wake();
    void quit();
    [[nodiscard]] World& world() { return m_world; }
    [[nodiscard]] std::vector<ClientInfo> clients() const;
    [[nodiscard]] std::uint64_t failedAccepts() const { return m_failedAccepts; }
    [[nodiscard]] const std::filesystem::path& socketPath() const { return m_socketPath; }
    [[nodiscard]] nlohmann::json state() const;

    void objectAdded(const SimObject& object) override;
    void objectRemoved(const SimObject& object) override;
    void creationFailed(int clientId, std::uint32_t sendId, SimException reason) override;
    void objectCreated(int clientId, std::uint32_t requestId, const SimObject& object) override;
    void flightRunningChanged(bool running) override;
    void positionChanged() override;
    void flightLoaded(std::string_view fileName) override;

  private:
    void log(const std::string& text) const {
        if (m_options.log) {
            m_options.log(text);
        }
    }

    // Queues one message; a droppable one (a frame event) is left out while the client is behind.
    template <class M>
    void send(Client& client, const M& message, bool droppable = false);
    void sendException(Client& client, SimException exception, std::uint32_t sendId, std::uint32_t index);
    void sendData(Client& client, RecvId kind, std::uint32_t requestId, std::uint32_t defineId,
                  const std::vector<DefinedVariable>& definition, const SimObject& object,
                  std::uint32_t entry, std::uint32_t outOf);
    void sendEvent(Client& client, std::uint32_t eventId, std::uint32_t data);
    template <class Each>
    void broadcast(SystemEvent kind, Each&& each);

    [[nodiscard]] std::chrono::steady_clock::time_point now() const {
        return m_options.clock ? m_options.clock() : std::chrono::steady_clock::now();
    }
    void acceptAll();
    // After a failed accept: rests the listening socket.
    void pauseAccepting(const std::string& why);
    void readFrom(Client& client);
    // Handles the frames that the bytes read complete and keeps an incomplete one.
    void takeBytes(Client& client, std::span<const std::byte> bytes);
    // Completes the client's incomplete frame with the bytes it needs, cut off the front of `bytes`, and
    // handles it; false while it is still incomplete or when the client was closed.
    bool completeFrame(Client& client, std::span<const std::byte>& bytes);
    void endSilentClients();
    bool handleRequest(Client& client, std::uint16_t kind, std::span<const std::byte> body);
    // One handler per request, its frame well-formed; what it refuses it answers with an exception.
    void handle(Client& client, std::uint32_t packet, const codec::Hello& request);
    void handle(Client& client, std::uint32_t packet, const codec::AddToDataDefinition& request);
    void handle(Client& client, std::uint32_t packet, const codec::ClearDataDefinition& request);
    void handle(Client& client, std::uint32_t packet, const codec::SubscribeSystemEvent& request);
    void handle(Client& client, std::uint32_t packet, const codec::UnsubscribeSystemEvent& request);
    void handle(Client& client, std::uint32_t packet, const codec::MapClientEvent& request);
    void handle(Client& client, std::uint32_t packet, const codec::AddClientEventToGroup& request);
    void handle(Client& client, std::uint32_t packet, const codec::SetGroupPriority& request);
    void handle(Client& client, std::uint32_t packet, const codec::RequestData& request);
    void handle(Client& client, std::uint32_t packet, const codec::RequestDataByType& request);
    void handle(Client& client, std::uint32_t packet, const codec::SetData& request);
    void handle(Client& client, std::uint32_t packet, const codec::TransmitClientEvent& request);
    void handle(Client& client, std::uint32_t packet, const codec::AiCreateNonAtcAircraft& request);
    void handle(Client& client, std::uint32_t packet, const codec::AiReleaseControl& request);
    void handle(Client& client, std::uint32_t packet, const codec::AiRemoveObject& request);
    void handle(Client& client, std::uint32_t packet, const codec::AiSetFlightPlan& request);
    void finishAi(Client& client, std::uint32_t packet, SimException result);
    // The world's id of an object id of a request, where 0 names the user aircraft.
    [[nodiscard]] std::uint32_t resolveId(std::uint32_t objectId) const {
        return objectId == sc::kObjectIdUser ? m_world.userId() : objectId;
    }
    SimObject* resolve(std::uint32_t objectId) { return m_world.find(resolveId(objectId)); }
    void flush(Client& client);
    void flushAll();
    void disconnect(Client& client, std::string_view reason);
    void sweep();

    SimulatorOptions m_options;
    std::filesystem::path m_socketPath;
    World m_world;
    sc::LinkListener m_listen;
    sc::LinkPoller m_poller;
    std::vector<std::unique_ptr<Client>> m_clients;
    int m_nextClientId = 1;
    std::vector<std::byte> m_readBuffer;  // what one read of any client brings
    std::chrono::steady_clock::time_point m_acceptAgainAt;
    std::chrono::milliseconds m_acceptPause{0};  // 0 while accepting works
    std::uint64_t m_failedAccepts = 0;
    std::vector<int> m_leftClients;  // disconnected, their objects not yet removed
    std::vector<sc::PollEntry> m_pollEntries;
    std::vector<SetValue> m_setValues;
    std::vector<const SimObject*> m_matches;
    std::vector<std::byte> m_values;  // the values of the data answer being sent
};

template <class M>
inline void Simulator::Impl::send(Client& client, const M& message, bool droppable) {
    if (client.closed) {
        return;
    }
    if (droppable && client.queued() >= m_options.frameEventDropBytes) {
        ++client.droppedFrameEvents;
        return;
    }
    if (client.queued() + codec::messageFrameSize(message) > m_options.maxQueuedBytes) {
        disconnect(client, "does not read what it is sent");
        return;
    }
    assert(codec::messageFits(message));
    codec::encodeMessage(client.out, message);
    client.peakQueued = std::max(client.peakQueued, client.queued());
}

}  // namespace orv::simulator
