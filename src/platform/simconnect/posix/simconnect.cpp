#include "platform/simconnect/simconnect.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

#include "platform/simconnect/codec.h"
#include "platform/simconnect/local_socket.h"
#include "platform/simconnect/wire.h"

namespace orv::platform::simconnect {

namespace {

// Inside the dispatch procedure calls are held back and sent together, but never more than this at a time.
constexpr std::size_t kEarlyFlushBytes = 256 * 1024;
// One dispatch reads at most this much ahead of what it has handed over.
constexpr std::size_t kMaxUnreadBytes = 1024 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;
// Entries of SetData frames sent that are kept anyway (see dropSentLocked).
constexpr std::size_t kKeptWaitingSets = 1024;
// The place of an update that has no frame in the queue.
constexpr std::uint64_t kNotQueued = ~std::uint64_t{0};

// Leaves the bytes of a growing queue uninitialised: every frame is written over its room at once, so the
// zeros a plain vector would write first are never read.
template <class T>
class UninitialisedAllocator : public std::allocator<T> {
  public:
    using value_type = T;
    template <class U>
    struct rebind {
        using other = UninitialisedAllocator<U>;
    };
    UninitialisedAllocator() = default;
    template <class U>
    explicit UninitialisedAllocator(const UninitialisedAllocator<U>& /*other*/) noexcept {}
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using FrameQueue = std::vector<std::byte, UninitialisedAllocator<std::byte>>;

// The queue keeps one SetData frame for each definition and object.
std::uint64_t lf_setDataKey(const codec::SetData& request) {
    return (std::uint64_t{request.defineId} << 32) | request.objectId;
}

// Where the latest SetData frame of each key was queued. An open table with linear probing, emptied only
// as a whole: a frame's batch looks up every aircraft, and one look at one place in memory is what keeps
// that cheap.
class WaitingSets {
  public:
    // The place remembered for the key; kNotQueued for a key not seen before. Valid until the next call.
    std::uint64_t& at(std::uint64_t key) {
        if (2 * (m_used + 1) > m_slots.size()) {
            grow();
        }
        Slot* slot = find(m_slots, key);
        if (slot->queuedAt == kEmptySlot) {
            *slot = {key, kNotQueued};
            ++m_used;
        }
        return slot->queuedAt;
    }
    [[nodiscard]] std::size_t size() const { return m_used; }
    void clear() {
        std::fill(m_slots.begin(), m_slots.end(), Slot{});
        m_used = 0;
    }

  private:
    static constexpr std::uint64_t kEmptySlot = kNotQueued - 1;  // no stream reaches that far
    struct Slot {
        std::uint64_t key = 0;
        std::uint64_t queuedAt = kEmptySlot;
    };

    // The slot of the key, or the empty one where it goes; the table is never full.
    static Slot* find(std::vector<Slot>& slots, std::uint64_t key) {
        const std::size_t mask = slots.size() - 1;
        // Object ids are handed out one after the other: eight in a row lie side by side, and the groups
        // are spread, so that a batch of updates touches few cache lines and no long run of used slots
        // forms.
        const std::uint64_t line = ((key >> 3) * 0x9E3779B97F4A7C15u) >> 32;
        std::size_t at = static_cast<std::size_t>((line << 3) | (key & 7)) & mask;
        while (slots[at].queuedAt != kEmptySlot && slots[at].key != key) {
            at = (at + 1) & mask;
        }
        return &slots[at];
    }
    void grow() {
        std::vector<Slot> bigger(std::max<std::size_t>(64, 2 * m_slots.size()));
        for (const Slot& slot : m_slots) {
            if (slot.queuedAt != kEmptySlot) {
                *find(bigger, slot.key) = slot;
            }
        }
        m_slots.swap(bigger);
    }

    std::vector<Slot> m_slots;  // a power of two, at most half used
    std::size_t m_used = 0;
};

}  // namespace

class Connection {
  public:
    explicit Connection(UniqueFd fd) : m_fd(std::move(fd)) {}

    // Queues the request's frame and sends it at once unless this thread is inside this connection's
    // dispatch procedure. Texts over kMaxTextSize are refused before anything else is looked at. The
    // queue's bounds and the replacement of waiting SetData frames are those of simconnect.h.
    template <class R>
    Result call(const R& request) {
        if (!codec::requestFits(request)) {
            return kInvalidArgument;
        }
        std::lock_guard lock(m_sendMutex);
        if (m_broken.load()) {
            return kFail;
        }
        constexpr bool setData = std::is_same_v<R, codec::SetData>;
        const std::uint32_t packetId = m_lastPacketId + 1;
        bool replaced = false;
        std::uint64_t* waitingAt = nullptr;  // where the update's frame is remembered; not across a flush
        if constexpr (setData) {
            waitingAt = &m_waitingSets.at(lf_setDataKey(request));
            replaced = replaceWaitingSetLocked(*waitingAt, packetId, request);
        }
        if (!replaced) {
            const std::size_t bound = setData ? kMaxQueuedSetDataBytes : kMaxQueuedBytes;
            const std::size_t frameSize = codec::requestFrameSize(request);
            if (queuedLocked() + frameSize > bound) {
                flushLocked();
                waitingAt = nullptr;
            }
            if (queuedLocked() + frameSize > bound) {
                if (!setData) {
                    // A command is never dropped: a simulator that has read nothing of all this is gone.
                    breakConnection();
                    flushLocked();
                }
                return kFail;
            }
            if constexpr (setData) {
                if (waitingAt == nullptr) {
                    waitingAt = &m_waitingSets.at(lf_setDataKey(request));
                }
                *waitingAt = m_outBase + m_out.size();
                ++m_setsQueuedSinceEmpty;
            }
            const std::size_t at = m_out.size();
            m_out.resize(at + frameSize);
            codec::encodeRequest(std::span(m_out).subspan(at, frameSize), packetId, request);
        }
        m_lastPacketId = packetId;
        if (t_dispatching != this || queuedLocked() >= m_earlyFlushAt) {
            flushLocked();
        }
        return m_broken.load() ? kFail : kOk;
    }

    Result dispatch(DispatchProc procedure, void* context);

    std::uint32_t lastPacketId() {
        std::lock_guard lock(m_sendMutex);
        return m_lastPacketId;
    }

    void flush() {
        std::lock_guard lock(m_sendMutex);
        flushLocked();
    }

  private:
    // Marks the calling thread as inside this connection's procedure; on the way out, also by an
    // exception, the thread's previous mark is back and what the procedure queued is sent.
    class DispatchScope {
      public:
        explicit DispatchScope(Connection& connection) : m_connection(connection), m_previous(t_dispatching) {
            t_dispatching = &connection;
        }
        ~DispatchScope() {
            t_dispatching = m_previous;
            m_connection.flush();
        }
        DispatchScope(const DispatchScope&) = delete;
        DispatchScope& operator=(const DispatchScope&) = delete;

      private:
        Connection& m_connection;
        const Connection* m_previous;
    };

    [[nodiscard]] std::size_t queuedLocked() const { return m_out.size() - m_outStart; }
    // Writes the request over the SetData frame queued at `queuedAt` (of the same definition and object)
    // when it waits wholly unsent and has the same size; false otherwise.
    bool replaceWaitingSetLocked(std::uint64_t queuedAt, std::uint32_t packetId,
                                 const codec::SetData& request);
    // Drops the first `count` bytes of m_out, which have been sent.
    void dropSentLocked(std::size_t count);
    void flushLocked();
    void receive();
    // Copies the body of the next complete frame; false when there is none.
    bool takeFrame(std::uint16_t& kind, std::vector<std::byte>& body);
    void breakConnection();

    static thread_local const Connection* t_dispatching;

    UniqueFd m_fd;
    std::atomic<bool> m_broken{false};

    std::mutex m_sendMutex;  // guards the members down to m_lastPacketId; taken alone
    FrameQueue m_out;
    std::size_t m_outStart = 0;  // what of m_out has been sent
    // Places count bytes of the stream since the connection began: m_out[i] is at m_outBase + i.
    std::uint64_t m_outBase = 0;
    // Where the latest SetData frame of each definition and object was queued; one that lies before
    // m_outBase + m_outStart has been sent, wholly or in part.
    WaitingSets m_waitingSets;
    std::size_t m_setsQueuedSinceEmpty = 0;  // SetData frames queued since m_out was last empty
    // Inside the procedure the queue is sent once it has grown by kEarlyFlushBytes since the last try, so
    // that a socket that takes nothing is not tried again on every call.
    std::size_t m_earlyFlushAt = kEarlyFlushBytes;
    std::uint32_t m_lastPacketId = 0;

    std::mutex m_receiveMutex;  // guards m_in, m_inStart and m_quitHandedOver; taken alone
    std::vector<std::byte> m_in;
    std::size_t m_inStart = 0;
    bool m_quitHandedOver = false;
};

thread_local const Connection* Connection::t_dispatching = nullptr;

void Connection::breakConnection() {
    // The descriptor stays open until Close, so that no other thread can ever write to a reused number.
    if (!m_broken.exchange(true)) {
        ::shutdown(m_fd.get(), SHUT_RDWR);
    }
}

bool Connection::replaceWaitingSetLocked(std::uint64_t queuedAt, std::uint32_t packetId,
                                         const codec::SetData& request) {
    // Sent already, or on its way: the new frame queues behind it.
    if (queuedAt == kNotQueued || queuedAt < m_outBase + m_outStart) {
        return false;
    }
    const auto at = static_cast<std::size_t>(queuedAt - m_outBase);
    const std::size_t frameSize = codec::requestFrameSize(request);
    wire::FrameHeader header;
    if (!wire::parseHeader(std::span(m_out).subspan(at), header) ||
        wire::kHeaderSize + header.bodySize != frameSize) {
        return false;
    }
    codec::encodeRequest(std::span(m_out).subspan(at, frameSize), packetId, request);
    return true;
}

void Connection::dropSentLocked(std::size_t count) {
    if (count == m_out.size()) {
        m_out.clear();
        // Every entry is of a frame sent. They are kept for the next frame's batch, which is mostly of the
        // same objects, and forgotten once most of them are of objects no longer updated.
        if (m_waitingSets.size() > 2 * m_setsQueuedSinceEmpty + kKeptWaitingSets) {
            m_waitingSets.clear();
        }
        m_setsQueuedSinceEmpty = 0;
    } else {
        m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(count));
    }
    m_outBase += count;
    m_outStart -= count;
}

void Connection::flushLocked() {
    while (m_outStart < m_out.size() && !m_broken.load()) {
        const ssize_t sent = ::send(m_fd.get(), m_out.data() + m_outStart, m_out.size() - m_outStart,
                                    MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            m_outStart += static_cast<std::size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        } else {
            breakConnection();
        }
    }
    if (m_broken.load()) {
        m_outStart = m_out.size();  // nothing will be sent any more
    }
    if (m_outStart == m_out.size() || m_outStart >= kEarlyFlushBytes) {
        dropSentLocked(m_outStart);
    }
    m_earlyFlushAt = queuedLocked() + kEarlyFlushBytes;
}

void Connection::receive() {
    if (m_inStart == m_in.size()) {
        m_in.clear();
        m_inStart = 0;
    } else if (m_inStart > 0) {
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(m_inStart));
        m_inStart = 0;
    }
    while (!m_broken.load() && m_in.size() < kMaxUnreadBytes) {
        const std::size_t at = m_in.size();
        m_in.resize(at + kReadChunk);
        const ssize_t got = ::recv(m_fd.get(), m_in.data() + at, kReadChunk, MSG_DONTWAIT);
        m_in.resize(at + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        if (got > 0) {
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        breakConnection();  // the simulator closed the connection, or it failed
    }
}

bool Connection::takeFrame(std::uint16_t& kind, std::vector<std::byte>& body) {
    wire::Frame frame;
    switch (wire::nextFrame(std::span(m_in).subspan(m_inStart), frame)) {
        case wire::FrameStatus::incomplete:
            return false;
        case wire::FrameStatus::malformed:
            // Nothing after a bad header can be framed again.
            breakConnection();
            m_in.clear();
            m_inStart = 0;
            return false;
        case wire::FrameStatus::complete:
            break;
    }
    body.assign(frame.body.begin(), frame.body.end());
    kind = frame.header.kind;
    m_inStart += frame.size;
    return true;
}

Result Connection::dispatch(DispatchProc procedure, void* context) {
    flush();
    {
        std::lock_guard lock(m_receiveMutex);
        receive();
    }
    DispatchScope scope(*this);
    std::vector<std::byte> body;
    codec::AnyMessage decoded;
    for (;;) {
        std::uint16_t kind = 0;
        bool quitNow = false;
        {
            std::lock_guard lock(m_receiveMutex);
            if (!takeFrame(kind, body)) {
                if (!m_broken.load() || m_quitHandedOver) {
                    break;
                }
                m_quitHandedOver = true;
                quitNow = true;
            }
        }
        if (quitNow) {
            procedure(codec::newMessage<RecvQuit>(), context);
            break;
        }
        const Recv* message = codec::decodeAnyMessage(kind, body, decoded);
        if (message == nullptr) {
            std::lock_guard lock(m_receiveMutex);
            breakConnection();
            m_in.clear();
            m_inStart = 0;
            continue;  // hands over the QUIT next
        }
        if (message->id == RecvId::quit) {
            std::lock_guard lock(m_receiveMutex);
            m_quitHandedOver = true;
        }
        procedure(*message, context);
    }
    return m_broken.load() ? kFail : kOk;
}

Result SimConnect_Open(Handle* handle, std::string_view name, std::uint32_t configIndex) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    *handle = nullptr;
    const codec::Hello hello{wire::kProtocolVersion, name};
    if (configIndex != 0 || !codec::requestFits(hello)) {
        return kInvalidArgument;
    }
    LocalAddress address;
    if (!makeLocalAddress(serverSocketPath(), address)) {
        return kFail;
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return kFail;
    }
    // A local connect completes at once or fails (nothing listens, or its queue is full): never waits.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
        return kFail;
    }
    auto connection = std::make_unique<Connection>(std::move(fd));
    if (connection->call(hello) != kOk) {
        return kFail;
    }
    *handle = connection.release();
    return kOk;
}

Result SimConnect_Close(Handle handle) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    handle->flush();
    delete handle;
    return kOk;
}

Result SimConnect_CallDispatch(Handle handle, DispatchProc procedure, void* context) {
    if (handle == nullptr || procedure == nullptr) {
        return kInvalidArgument;
    }
    return handle->dispatch(procedure, context);
}

namespace {

// Every call but Open: a null handle is refused, otherwise the request is queued.
template <class R>
Result lf_call(Handle handle, const R& request) {
    return handle == nullptr ? kInvalidArgument : handle->call(request);
}

}  // namespace

Result SimConnect_AddToDataDefinition(Handle handle, std::uint32_t defineId, std::string_view variable,
                                      std::string_view unit, DataType type, float epsilon,
                                      std::uint32_t datumId) {
    return lf_call(handle, codec::AddToDataDefinition{defineId, variable, unit, type, epsilon, datumId});
}

Result SimConnect_ClearDataDefinition(Handle handle, std::uint32_t defineId) {
    return lf_call(handle, codec::ClearDataDefinition{defineId});
}

Result SimConnect_SubscribeToSystemEvent(Handle handle, std::uint32_t eventId, std::string_view name) {
    return lf_call(handle, codec::SubscribeSystemEvent{eventId, name});
}

Result SimConnect_UnsubscribeFromSystemEvent(Handle handle, std::uint32_t eventId) {
    return lf_call(handle, codec::UnsubscribeSystemEvent{eventId});
}

Result SimConnect_MapClientEventToSimEvent(Handle handle, std::uint32_t eventId, std::string_view name) {
    return lf_call(handle, codec::MapClientEvent{eventId, name});
}

Result SimConnect_AddClientEventToNotificationGroup(Handle handle, std::uint32_t groupId,
                                                    std::uint32_t eventId, bool maskable) {
    return lf_call(
        handle, codec::AddClientEventToGroup{groupId, eventId, static_cast<std::uint8_t>(maskable ? 1 : 0)});
}

Result SimConnect_SetNotificationGroupPriority(Handle handle, std::uint32_t groupId, std::uint32_t priority) {
    return lf_call(handle, codec::SetGroupPriority{groupId, priority});
}

Result SimConnect_RequestDataOnSimObject(Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                         std::uint32_t objectId, Period period) {
    return lf_call(handle, codec::RequestData{requestId, defineId, objectId, period});
}

Result SimConnect_RequestDataOnSimObjectType(Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                             std::uint32_t radiusMeters, SimObjectType type) {
    return lf_call(handle, codec::RequestDataByType{requestId, defineId, radiusMeters, type});
}

Result SimConnect_SetDataOnSimObject(Handle handle, std::uint32_t defineId, std::uint32_t objectId,
                                     std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                     const void* data) {
    // The size is checked before a byte of the caller's block is touched.
    if (handle == nullptr || arrayCount > 1 || unitSize > kMaxDataSize || (data == nullptr && unitSize > 0)) {
        return kInvalidArgument;
    }
    const std::span<const std::byte> block(static_cast<const std::byte*>(data), unitSize);
    return handle->call(codec::SetData{defineId, objectId, flags, block});
}

Result SimConnect_TransmitClientEvent(Handle handle, std::uint32_t objectId, std::uint32_t eventId,
                                      std::uint32_t data, std::uint32_t groupId, std::uint32_t flags) {
    return lf_call(handle, codec::TransmitClientEvent{objectId, eventId, data, groupId, flags});
}

Result SimConnect_AICreateNonATCAircraft(Handle handle, std::string_view containerTitle,
                                         std::string_view tailNumber, const InitPosition& position,
                                         std::uint32_t requestId) {
    return lf_call(handle, codec::AiCreateNonAtcAircraft{containerTitle, tailNumber, position, requestId});
}

Result SimConnect_GetLastSentPacketID(Handle handle, std::uint32_t* packetId) {
    if (handle == nullptr || packetId == nullptr) {
        return kInvalidArgument;
    }
    *packetId = handle->lastPacketId();
    return kOk;
}

Result SimConnect_AIReleaseControl(Handle handle, std::uint32_t objectId, std::uint32_t requestId) {
    return lf_call(handle, codec::AiReleaseControl{objectId, requestId});
}

Result SimConnect_AIRemoveObject(Handle handle, std::uint32_t objectId, std::uint32_t requestId) {
    return lf_call(handle, codec::AiRemoveObject{objectId, requestId});
}

Result SimConnect_AISetAircraftFlightPlan(Handle handle, std::uint32_t objectId, std::string_view planPath,
                                          std::uint32_t requestId) {
    return lf_call(handle, codec::AiSetFlightPlan{objectId, planPath, requestId});
}

}  // namespace orv::platform::simconnect
