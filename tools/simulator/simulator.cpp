/*
 * Serves one simulated world to clients over a stream socket. A pump takes connections, cuts the
 * bytes of each client into frames for handleRequest and sends queued answers; a frame step
 * advances the world and queues periodic data and frame events. The world reports changes back to
 * Impl, which broadcasts them to subscribers. Disconnecting only marks a client closed and notes
 * its id; sweep later removes its objects and destroys it, so loops over m_clients stay valid when
 * a send drops a client.
 */
#include "simulator/simulator.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/system/file.h"
#include "simulator/simulator_impl.h"

namespace orv::simulator {

namespace {

using namespace detail;

// A queue that has been sent keeps a little memory for the next frames, never the most it once held.
constexpr std::size_t kKeptQueueCapacity = 64 * 1024;

// Drops the bytes before start, which have been sent, and sets start back to 0: with start 100 in
// a buffer of 300 bytes, the 200 unsent bytes move to the front. A fully sent buffer is cleared
// without moving anything. The start must not lie beyond the buffer's end.
void lf_compact(std::vector<std::byte>& buffer, std::size_t& start) {
    if (start == buffer.size()) {
        buffer.clear();
        if (buffer.capacity() > kKeptQueueCapacity) {
            buffer.shrink_to_fit();
        }
        start = 0;
    } else if (start > 0) {
        buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(start));
        start = 0;
    }
}

[[noreturn]] void lf_fail(const std::string& what) {
    throw std::runtime_error(what);
}

}  // namespace

SimulatorIdentity SimulatorIdentity::p3dV5() {
    return {"Prepar3D v5", {5, 4, 0, 0}};
}

SimulatorIdentity SimulatorIdentity::p3dV6() {
    return {"Prepar3D v6", {6, 0, 0, 0}};
}

// The socket path and the world are built from m_options and the listener from m_socketPath, so
// the class has to declare these members in that order. The world gets this Impl as the receiver
// of its callbacks.
Simulator::Impl::Impl(SimulatorOptions options)
    : m_options(std::move(options)),
      m_socketPath(m_options.socketPath.empty() ? sc::defaultServerSocketPath() : m_options.socketPath),
      m_world(m_options.world, *this),
      m_listen(m_socketPath),
      m_readBuffer(kReadChunk) {
    // Cuts the name at kMaxTextSize bytes; the min keeps resize from padding a shorter name with
    // zero bytes.
    m_options.identity.name.resize(std::min(m_options.identity.name.size(), sc::kMaxTextSize));
}

// Clients go before the other members are destroyed. This does not pass through disconnect, so
// nothing is logged and no objects are taken out of the world.
Simulator::Impl::~Impl() {
    m_clients.clear();
}

void Simulator::Impl::wake() {
    m_poller.wake();
}

// One round of input and output. The order matters: a hello read in this round counts before
// silent clients are ended, answers made while reading leave in the same round, and closed clients
// are destroyed last, when no loop or poll entry uses them.
void Simulator::Impl::pump(std::chrono::nanoseconds wait) {
    m_pollEntries.clear();
    for (const auto& client : m_clients) {
        if (!client->closed) {
            // The entry points at the client's own socket, which stays put because m_clients holds
            // pointers. The second value says whether there are queued bytes to send.
            m_pollEntries.push_back({&client->socket, client->queued() > 0});
        }
    }
    // A listening socket at rest is not polled, or a connection that cannot be taken would end every wait.
    const bool accepting = m_acceptPause.count() == 0 || now() >= m_acceptAgainAt;
    if (m_poller.wait(accepting ? &m_listen : nullptr, m_pollEntries, wait)) {
        acceptAll();
    }
    // Every client is read, not only those poll named: a test that pumps right after a call finds the call
    // in the socket, and a new client's first frames may already be there.
    for (std::size_t i = 0; i < m_clients.size(); ++i) {
        readFrom(*m_clients[i]);
    }
    endSilentClients();
    flushAll();
    sweep();
}

// Steps the world first, so that the data and frame events queued below describe the new frame,
// then sends them without reading any input.
void Simulator::Impl::runFrame() {
    m_world.step();
    // The interval of a periodic request in frames, about one second: a rate of 29.97 gives 30.
    // The lower bound of 1 keeps nextFrame moving forward when the rate rounds to 0.
    const auto framesPerSecond = static_cast<std::uint64_t>(std::max(1.0, std::round(m_world.frameRate())));
    for (const auto& client : m_clients) {
        Client& c = *client;
        // Sending may disconnect this client, which ends the loop through c.closed; the iterator
        // stays valid because disconnect leaves the periodic list alone.
        for (auto it = c.periodic.begin(); it != c.periodic.end() && !c.closed;) {
            const SimObject* object = m_world.find(it->objectId);
            const auto definition = c.definitions.find(it->defineId);
            if (object == nullptr || definition == c.definitions.end()) {
                it = c.periodic.erase(it);  // the object has gone: so has the request
                continue;
            }
            if (m_world.frame() >= it->nextFrame) {
                // Counts on from the frame that was due, not from the current one, so a late
                // answer does not shift the schedule: due at 100 and sent at 103 with 30 frames a
                // second, the next is due at 130.
                it->nextFrame += framesPerSecond;
                sendData(c, RecvId::simObjectData, it->requestId, it->defineId, definition->second, *object,
                         1, 1);
            }
            ++it;
        }
        for (const auto& subscription : c.subscriptions) {
            if (subscription.kind == SystemEvent::frame) {
                auto frame = codec::newMessage<sc::RecvEventFrame>();
                frame.eventId = subscription.eventId;
                frame.frameRate = static_cast<float>(m_world.frameRate());
                frame.simSpeed = 1.0f;
                send(c, frame, true);
            }
        }
    }
    flushAll();
    sweep();
}

// Clients that have not been greeted, or were refused, are not told. The flush tries once: bytes
// that a full socket does not take stay queued for a later pump.
void Simulator::Impl::quit() {
    for (const auto& client : m_clients) {
        if (client->greeted && !client->refused) {
            send(*client, codec::newMessage<sc::RecvQuit>());
        }
    }
    flushAll();
    sweep();
}

void Simulator::Impl::sendException(Client& client, SimException exception, std::uint32_t sendId,
                                    std::uint32_t index) {
    auto message = codec::newMessage<sc::RecvException>();
    message.exception = exception;
    message.sendId = sendId;
    message.index = index;
    send(client, message);
}

void Simulator::Impl::sendEvent(Client& client, std::uint32_t eventId, std::uint32_t data) {
    auto event = codec::newMessage<sc::RecvEvent>();
    event.groupId = sc::kNoGroup;
    event.eventId = eventId;
    event.data = data;
    send(client, event);
}

// Encodes the variables one after another in the order of the definition, which is how the client
// tells them apart. m_values is scratch memory shared by all calls and is overwritten by each. The
// entry and outOf numbers place the answer within a series; a periodic answer is 1 of 1.
void Simulator::Impl::sendData(Client& client, RecvId kind, std::uint32_t requestId, std::uint32_t defineId,
                               const std::vector<DefinedVariable>& definition, const SimObject& object,
                               std::uint32_t entry, std::uint32_t outOf) {
    m_values.clear();
    codec::DataWriter values(m_values);
    for (const auto& variable : definition) {
        encodeValue(variable, object, m_world, values);
    }
    // The two answers differ in their kind only.
    auto fill = [&](sc::RecvSimObjectData& data) {
        data.requestId = requestId;
        data.objectId = object.id;
        data.defineId = defineId;
        data.entryNumber = entry;
        data.outOf = outOf;
        data.data = m_values;
    };
    if (kind == RecvId::simObjectDataByType) {
        auto answer = codec::newMessage<sc::RecvSimObjectDataByType>();
        fill(answer);
        send(client, answer);
    } else {
        auto answer = codec::newMessage<sc::RecvSimObjectData>();
        fill(answer);
        send(client, answer);
    }
}

// Calls each with the client and its own event id for every matching subscription, so a client
// that subscribed twice is called twice. The callback may disconnect the client, but must not add
// to or erase from m_clients or the subscriptions being walked.
template <class Each>
void Simulator::Impl::broadcast(SystemEvent kind, Each&& each) {
    for (const auto& client : m_clients) {
        if (client->closed || !client->greeted || client->refused) {
            continue;
        }
        for (const auto& subscription : client->subscriptions) {
            if (subscription.kind == kind) {
                each(*client, subscription.eventId);
            }
        }
    }
}

namespace {

// Adding and removing use the same message; a client tells them apart only by the event id it
// chose when subscribing.
sc::RecvEventObjectAddRemove lf_addRemove(std::uint32_t eventId, const SimObject& object) {
    auto message = codec::newMessage<sc::RecvEventObjectAddRemove>();
    message.eventId = eventId;
    message.objectId = object.id;
    message.objectType = object.type;
    return message;
}

}  // namespace

void Simulator::Impl::objectAdded(const SimObject& object) {
    broadcast(SystemEvent::objectAdded,
              [&](Client& client, std::uint32_t eventId) { send(client, lf_addRemove(eventId, object)); });
}

void Simulator::Impl::objectRemoved(const SimObject& object) {
    broadcast(SystemEvent::objectRemoved,
              [&](Client& client, std::uint32_t eventId) { send(client, lf_addRemove(eventId, object)); });
}

// The client is looked up by id because it may have left since it asked; then nothing is sent. Ids
// count up and are not handed out again, so the answer cannot reach a newcomer.
void Simulator::Impl::creationFailed(int clientId, std::uint32_t sendId, SimException reason) {
    for (const auto& client : m_clients) {
        if (client->id == clientId) {
            sendException(*client, reason, sendId, 0);
        }
    }
}

void Simulator::Impl::objectCreated(int clientId, std::uint32_t requestId, const SimObject& object) {
    auto assigned = codec::newMessage<sc::RecvAssignedObjectId>();
    assigned.requestId = requestId;
    assigned.objectId = object.id;
    for (const auto& client : m_clients) {
        if (client->id == clientId) {
            send(*client, assigned);
        }
    }
}

void Simulator::Impl::flightRunningChanged(bool running) {
    broadcast(SystemEvent::sim,
              [&](Client& client, std::uint32_t eventId) { sendEvent(client, eventId, running ? 1 : 0); });
}

void Simulator::Impl::positionChanged() {
    broadcast(SystemEvent::positionChanged,
              [&](Client& client, std::uint32_t eventId) { sendEvent(client, eventId, 0); });
}

// One message serves all subscribers, with the event id replaced before each send. The file name
// is cut at kMaxTextSize bytes.
void Simulator::Impl::flightLoaded(std::string_view fileName) {
    auto message = codec::newMessage<sc::RecvEventFilename>();
    message.fileName = fileName.substr(0, sc::kMaxTextSize);
    broadcast(SystemEvent::flightLoaded, [&](Client& client, std::uint32_t eventId) {
        message.eventId = eventId;
        send(client, message);
    });
}

// Doubles the pause with each failure in a row: 100 ms, 200 ms, 400 ms and so on up to 2 s. A
// pause of zero means that accepting works, so only the first failure of a row is logged, while
// m_failedAccepts counts each one.
void Simulator::Impl::pauseAccepting(const std::string& why) {
    ++m_failedAccepts;
    if (m_acceptPause.count() == 0) {
        log(fmt::format("cannot take a connection: {}; new connections wait", why));
        m_acceptPause = kFirstAcceptPause;
    } else {
        m_acceptPause = std::min(m_acceptPause * 2, kLongestAcceptPause);
    }
    m_acceptAgainAt = now() + m_acceptPause;
}

// Takes connections until none is waiting or one fails. A failure ends the loop at once, as trying
// again straight away would most likely fail the same way.
void Simulator::Impl::acceptAll() {
    for (;;) {
        sc::LinkSocket socket;
        const sc::AcceptResult accepted = m_listen.accept(socket);
        using Status = sc::AcceptResult::Status;
        if (accepted.status == Status::none) {
            return;
        }
        if (accepted.status == Status::failed) {
            pauseAccepting(accepted.why);
            return;
        }
        if (accepted.status == Status::lostPeer) {
            continue;  // the peer gave up before it was taken: only that connection is lost
        }
        // Reaching this point means that the listener could take a connection, even one it then
        // refused, so the pause ends and the next failure starts again from the shortest.
        if (m_acceptPause.count() != 0) {
            log("connections are taken again");
            m_acceptPause = std::chrono::milliseconds{0};
        }
        if (accepted.status == Status::refused) {
            log(fmt::format("refused a connection of {}", accepted.why));
            continue;
        }
        // Closed clients stay in m_clients until the sweep and must not use up places, so only
        // open ones are counted.
        const auto open = static_cast<std::size_t>(std::count_if(
            m_clients.begin(), m_clients.end(), [](const std::unique_ptr<Client>& c) { return !c->closed; }));
        if (open >= m_options.maxClients) {
            log(fmt::format("refused a connection: {} clients are connected already", open));
            continue;
        }
        if (m_options.socketSendBufferBytes > 0) {
            socket.setSendBufferBytes(m_options.socketSendBufferBytes);
        }
        auto client = std::make_unique<Client>();
        client->id = m_nextClientId++;
        client->socket = std::move(socket);
        client->connectedAt = now();
        log(fmt::format("client {} connected", client->id));
        m_clients.push_back(std::move(client));
    }
}

// Reads until the socket is empty, the client closes or kMaxReadPerPump is reached, so that one
// busy client cannot keep the others waiting. The limit is checked before each read, so the last
// read may go past it; the rest stays in the socket for the next pump.
void Simulator::Impl::readFrom(Client& client) {
    std::size_t total = 0;
    while (!client.closed && total < kMaxReadPerPump) {
        const sc::IoResult got = client.socket.receive(m_readBuffer);
        switch (got.status) {
            case sc::IoStatus::done:
                total += got.bytes;
                takeBytes(client, std::span(m_readBuffer).first(got.bytes));
                break;
            case sc::IoStatus::wouldBlock:
                return;
            case sc::IoStatus::closed:
                disconnect(client, "closed the connection");
                break;
            case sc::IoStatus::refused:
                disconnect(client, "did not show the key of this simulator");
                break;
            case sc::IoStatus::failed:
                disconnect(client, "lost the connection");
                break;
        }
    }
}

// Finishes the frame whose start client.in holds, and moves bytes past what it used. Returns true
// only when the frame was handled and the client is still open; false means that more bytes are
// needed or the client was dropped.
bool Simulator::Impl::completeFrame(Client& client, std::span<const std::byte>& bytes) {
    const auto takeUpTo = [&](std::size_t size) {
        // With 8 bytes held, 20 wanted and 30 arrived, 12 are taken and 18 are left for the frames
        // that follow.
        const std::size_t count = std::min(size - client.in.size(), bytes.size());
        client.in.insert(client.in.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
        bytes = bytes.subspan(count);
        return client.in.size() == size;
    };
    // Its header first, then the body the header announces.
    if (client.in.size() < wire::kHeaderSize && !takeUpTo(wire::kHeaderSize)) {
        return false;
    }
    wire::FrameHeader header;
    if (!wire::parseHeader(client.in, header)) {
        disconnect(client, "sent a malformed frame header");
        return false;
    }
    // The header gives the final size, so the memory is taken once even if the body arrives in
    // many pieces.
    client.in.reserve(wire::kHeaderSize + header.bodySize);
    if (!takeUpTo(wire::kHeaderSize + header.bodySize)) {
        return false;
    }
    std::vector<std::byte> frame;
    frame.swap(client.in);  // the client holds nothing any more
    if (!handleRequest(client, header.kind, std::span(frame).subspan(wire::kHeaderSize))) {
        disconnect(client, fmt::format("sent a malformed frame of kind {}", header.kind));
    }
    return !client.closed;
}

// A frame left over from the last read is completed first, because the new bytes begin in the
// middle of it. After that, whole frames are handled straight from the read buffer without a copy,
// and only an unfinished tail is stored with the client.
void Simulator::Impl::takeBytes(Client& client, std::span<const std::byte> bytes) {
    if (!client.in.empty() && !completeFrame(client, bytes)) {
        return;
    }
    while (!client.closed) {
        wire::Frame frame;
        const auto status = wire::nextFrame(bytes, frame);
        if (status == wire::FrameStatus::malformed) {
            disconnect(client, "sent a malformed frame header");
            return;
        }
        if (status == wire::FrameStatus::incomplete) {
            // At most a header and a body: what the next read completes.
            client.in.assign(bytes.begin(), bytes.end());
            return;
        }
        // Moves on before handling the frame; frame.body still points into the read buffer, which
        // is not refilled until this call returns.
        bytes = bytes.subspan(frame.size);
        if (!handleRequest(client, frame.header.kind, frame.body)) {
            disconnect(client, fmt::format("sent a malformed frame of kind {}", frame.header.kind));
            return;
        }
    }
}

// Only clients not yet greeted are timed. With the default of 5000 ms, one that connected at
// second 10 is dropped by the first pump at second 15 or later.
void Simulator::Impl::endSilentClients() {
    const auto time = now();
    for (const auto& client : m_clients) {
        if (!client->closed && !client->greeted && time - client->connectedAt >= m_options.helloTimeout) {
            disconnect(*client, fmt::format("said no hello within {} ms", m_options.helloTimeout.count()));
        }
    }
}

// Sends from outStart until the queue is empty or the socket takes no more. The sent bytes are
// removed once at the end, not after each send, which would move the rest of the queue every time.
void Simulator::Impl::flush(Client& client) {
    while (!client.closed && client.queued() > 0) {
        const sc::IoResult sent = client.socket.send(std::span(client.out).subspan(client.outStart));
        if (sent.status == sc::IoStatus::done && sent.bytes > 0) {
            client.outStart += sent.bytes;
        } else if (sent.status == sc::IoStatus::wouldBlock) {
            break;
        } else {
            // A send that succeeds with 0 bytes ends up here too; otherwise the loop would go
            // round without progress.
            disconnect(client, "lost the connection");
        }
    }
    lf_compact(client.out, client.outStart);
}

void Simulator::Impl::flushAll() {
    for (const auto& client : m_clients) {
        flush(*client);
    }
}

// The reason completes the sentence "it ..." in the log, so it starts with a verb. A second call
// does nothing, which keeps the first reason and puts the id into m_leftClients only once. The
// Client itself lives on until sweep, so callers may still look at its closed flag afterwards.
void Simulator::Impl::disconnect(Client& client, std::string_view reason) {
    if (client.closed) {
        return;
    }
    client.closed = true;
    log(fmt::format("client {} (\"{}\") disconnected: it {}", client.id, client.name, reason));
    client.socket.close();
    client.in = {};
    client.out = {};
    client.outStart = 0;
    m_leftClients.push_back(client.id);
}

// Repeats until no client leaves any more, which must happen because each client can be noted as
// left only once.
void Simulator::Impl::sweep() {
    // Removing a client's objects tells the others, which may drop another client in turn.
    while (!m_leftClients.empty()) {
        std::vector<int> left;
        // The ids are moved out first, since removing objects may disconnect a client and add to
        // m_leftClients during the loop.
        left.swap(m_leftClients);
        for (const int id : left) {
            m_world.removeObjectsOf(id);
        }
        flushAll();
    }
    // Only now are clients destroyed. Calling sweep from inside a loop over m_clients, or while a
    // Client reference is in use, would leave that loop or reference dangling.
    std::erase_if(m_clients, [](const std::unique_ptr<Client>& client) { return client->closed; });
}

std::vector<ClientInfo> Simulator::Impl::clients() const {
    std::vector<ClientInfo> out;
    for (const auto& client : m_clients) {
        if (!client->closed) {
            // The last value is the capacity of the input buffer, not its size, so it shows the
            // memory held rather than the bytes received.
            out.push_back({client->id, client->name, client->queued(), client->peakQueued,
                           client->droppedFrameEvents, client->in.capacity()});
        }
    }
    return out;
}

nlohmann::json Simulator::Impl::state() const {
    nlohmann::json state = m_world.toJson();
    const auto& v = m_options.identity.version;
    state["simulator"] = {
        {"name", m_options.identity.name},
        {"version", fmt::format("{}.{}.{}.{}", v[0], v[1], v[2], v[3])},
        {"socket", m_socketPath.string()},
        {"frameRate", m_world.frameRate()},
    };
    // Made an array explicitly, so that it is written as [] and not as null when no client is
    // connected.
    nlohmann::json clients = nlohmann::json::array();
    for (const auto& client : this->clients()) {
        clients.push_back({{"id", client.id},
                           {"name", client.name},
                           {"queuedBytes", client.queuedBytes},
                           {"peakQueuedBytes", client.peakQueuedBytes},
                           {"droppedFrameEvents", client.droppedFrameEvents},
                           {"incompleteBytes", client.incompleteBytes}});
    }
    state["clients"] = clients;
    state["failedAccepts"] = m_failedAccepts;
    return state;
}

Simulator::Simulator(SimulatorOptions options) : m_impl(std::make_unique<Impl>(std::move(options))) {}
// Defined here, where Impl is a complete type, as the unique_ptr needs to delete it.
Simulator::~Simulator() = default;

void Simulator::pump(std::chrono::nanoseconds wait) {
    m_impl->pump(wait);
}

void Simulator::runFrame() {
    m_impl->runFrame();
}

// The pump before each frame lets calls already sent take effect in that frame, and the last one
// handles what clients sent in reply. A count of 0 or less still pumps once.
void Simulator::runFrames(int count) {
    for (int i = 0; i < count; ++i) {
        m_impl->pump({});
        m_impl->runFrame();
    }
    m_impl->pump({});
}

void Simulator::wake() {
    m_impl->wake();
}

void Simulator::quit() {
    m_impl->quit();
}

// The change only queues events for the subscribers; the pump, which does not wait, sends them and
// clears away clients dropped meanwhile. Adding and removing an object below work the same way.
void Simulator::setFlightRunning(bool running) {
    m_impl->world().setFlightRunning(running);
    m_impl->pump({});
}

void Simulator::refuseNextCreations(int count) {
    m_impl->world().refuseNextCreations(count);
}

std::uint32_t Simulator::addObject(sc::SimObjectType type, std::string_view title, std::string_view atcId,
                                   double latitudeDeg, double longitudeDeg, double altitudeFt,
                                   double headingDeg) {
    const std::uint32_t id =
        m_impl->world().addObject(type, title, atcId, latitudeDeg, longitudeDeg, altitudeFt, headingDeg);
    m_impl->pump({});
    return id;
}

// A refused removal gives false, whatever the reason, and the pump runs in either case.
bool Simulator::removeObject(std::uint32_t objectId) {
    const bool removed = m_impl->world().remove(objectId) == SimException::none;
    m_impl->pump({});
    return removed;
}

World& Simulator::world() {
    return m_impl->world();
}

const World& Simulator::world() const {
    return m_impl->world();
}

std::vector<ClientInfo> Simulator::clients() const {
    return m_impl->clients();
}

std::uint64_t Simulator::failedAccepts() const {
    return m_impl->failedAccepts();
}

const std::filesystem::path& Simulator::socketPath() const {
    return m_impl->socketPath();
}

nlohmann::json Simulator::state() const {
    return m_impl->state();
}

// The blanks include a carriage return, so files with Windows line ends give clean titles. A '#'
// counts as a comment mark also after leading blanks, but not further inside a title.
std::vector<std::string> readTitleList(const std::filesystem::path& path) {
    std::ifstream file(path);
    if (!file) {
        lf_fail(fmt::format("cannot read the title list \"{}\"", path.string()));
    }
    std::vector<std::string> titles;
    std::string line;
    while (std::getline(file, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        const auto last = line.find_last_not_of(" \t\r");
        // For two blanks, "B738" and a carriage return, first is 2 and last is 5, so 4 characters
        // are kept.
        titles.push_back(line.substr(first, last - first + 1));
    }
    return titles;
}

// The temporary file is the path with ".tmp" added, so it lies in the same folder. The inner block
// closes it before it takes the place of the old file.
void writeStateFile(const nlohmann::json& state, const std::filesystem::path& path) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        // Titles may come in any code page; what is not UTF-8 is replaced rather than refused.
        file << state.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        // The flush brings write errors to light before the old dump is replaced; a file that
        // could not be opened fails here as well.
        if (!file.flush()) {
            lf_fail(fmt::format("cannot write \"{}\"", temporary.string()));
        }
    }
    // Replaced in one step, also while a reader holds the old dump open (Windows).
    if (const std::int32_t error = platform::replaceFile(temporary, path); error != 0) {
        lf_fail(fmt::format("cannot replace \"{}\": {}", path.string(), platform::fileErrorText(error)));
    }
}

}  // namespace orv::simulator
