/*
 * Keeps a stream socket to the simulator for each open handle and exchanges framed messages over
 * it without waiting for the socket. The SimConnect functions check their arguments and give
 * Connection::call a lambda that writes the body; call numbers the frame, queues it and sends what
 * the socket takes. In the other direction dispatch reads what has arrived, cuts it into frames,
 * decodes each one and hands it to the caller's procedure. The two directions have separate
 * buffers and mutexes and share the descriptor and the m_broken flag, which stays set once set.
 * SimConnect_Open comes first and SimConnect_Close last, since closing deletes the Connection.
 */
#include "platform/simconnect/simconnect.h"

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/simconnect/local_socket.h"
#include "platform/simconnect/wire.h"

namespace orv::platform::simconnect {

namespace {

using wire::Request;

// Frames waiting for the socket are held up to this much; beyond it a call fails rather than letting a
// stalled simulator make the program grow.
constexpr std::size_t kMaxQueuedBytes = 8 * 1024 * 1024;
// Inside the dispatch procedure calls are held back and sent together, but never more than this at a time.
constexpr std::size_t kEarlyFlushBytes = 256 * 1024;
// One dispatch reads at most this much ahead of what it has handed over.
constexpr std::size_t kMaxUnreadBytes = 1024 * 1024;
// receive() grows m_in by this much before each read and trims it afterwards, so the buffer can
// pass kMaxUnreadBytes by almost one chunk.
constexpr std::size_t kReadChunk = 64 * 1024;

// One of each message, so that decoding needs no allocation; only the decoded one is handed over.
struct MessageStore {
    RecvException exception;
    RecvOpen open;
    RecvQuit quit;
    RecvEvent event;
    RecvEventObjectAddRemove addRemove;
    RecvEventFilename filename;
    RecvEventFrame frame;
    RecvSimObjectData data;
    RecvSimObjectDataByType dataByType;
};

// Shared by both data messages. The five numbers have fixed places and the rest of the body is the
// packed values, whose length is not judged here; DataReader finds a short block later.
bool lf_readData(wire::Reader& in, RecvSimObjectData& out) {
    in.u32(out.requestId);
    in.u32(out.objectId);
    in.u32(out.defineId);
    in.u32(out.entryNumber);
    in.u32(out.outOf);
    out.data = in.rest();
    return in.ok();
}

// The message of one frame of the simulator, or nullptr when the frame is not a well-formed message.
const Recv* lf_decode(std::uint16_t kind, std::span<const std::byte> body, MessageStore& store) {
    // Texts and data in the decoded message are non-owning views, so the frame's body must stay
    // unchanged until the procedure has returned.
    wire::Reader in(body);
    std::uint32_t value = 0;
    // The cast is defined for a number without an enumerator, because RecvId has a fixed
    // underlying type. Such a kind reaches the default case, and the nullptr makes dispatch give
    // up the connection.
    switch (static_cast<RecvId>(kind)) {
        case RecvId::exception: {
            auto& m = store.exception;
            m.id = RecvId::exception;
            // Read through a plain integer because the reader fills a uint32 reference, then cast
            // unchecked: a procedure can see an exception number that SimException does not name.
            in.u32(value);
            m.exception = static_cast<SimException>(value);
            in.u32(m.sendId);
            in.u32(m.index);
            return in.complete() ? &m : nullptr;
        }
        case RecvId::open: {
            auto& m = store.open;
            m.id = RecvId::open;
            in.text(m.applicationName);
            in.u32(m.applicationVersionMajor);
            in.u32(m.applicationVersionMinor);
            in.u32(m.applicationBuildMajor);
            in.u32(m.applicationBuildMinor);
            in.u32(m.simConnectVersionMajor);
            in.u32(m.simConnectVersionMinor);
            return in.complete() ? &m : nullptr;
        }
        case RecvId::quit:
            store.quit.id = RecvId::quit;
            return in.complete() ? &store.quit : nullptr;
        case RecvId::event: {
            auto& m = store.event;
            m.id = RecvId::event;
            in.u32(m.groupId);
            in.u32(m.eventId);
            in.u32(m.data);
            return in.complete() ? &m : nullptr;
        }
        case RecvId::eventObjectAddRemove: {
            auto& m = store.addRemove;
            m.id = RecvId::eventObjectAddRemove;
            in.u32(m.eventId);
            in.u32(m.objectId);
            in.u32(value);
            m.objectType = static_cast<SimObjectType>(value);
            return in.complete() ? &m : nullptr;
        }
        case RecvId::eventFilename: {
            auto& m = store.filename;
            m.id = RecvId::eventFilename;
            in.u32(m.eventId);
            in.text(m.fileName);
            return in.complete() ? &m : nullptr;
        }
        case RecvId::eventFrame: {
            auto& m = store.frame;
            m.id = RecvId::eventFrame;
            in.u32(m.eventId);
            in.f32(m.frameRate);
            in.f32(m.simSpeed);
            return in.complete() ? &m : nullptr;
        }
        case RecvId::simObjectData:
            store.data.id = RecvId::simObjectData;
            return lf_readData(in, store.data) ? &store.data : nullptr;
        case RecvId::simObjectDataByType:
            store.dataByType.id = RecvId::simObjectDataByType;
            return lf_readData(in, store.dataByType) ? &store.dataByType : nullptr;
        default:
            return nullptr;
    }
}

}  // namespace

// The state behind a Handle. Calls may come from several threads at once; a thread that sends does
// not wait for one that receives, because each half has its own mutex and neither mutex is taken
// while the other is held.
class Connection {
  public:
    explicit Connection(UniqueFd fd) : m_fd(std::move(fd)) {}

    // Queues one frame whose body (after the packet id) is at most bodyBound bytes and is written by
    // writeBody; sends it at once unless this thread is inside this connection's dispatch procedure.
    template <class WriteBody>
    Result call(Request kind, std::size_t bodyBound, WriteBody&& writeBody) {
        // Held while writeBody runs, so frames never interleave and their packet ids rise in queue
        // order. For the same reason writeBody must not call back into this connection: the mutex
        // is not recursive.
        std::lock_guard lock(m_sendMutex);
        if (m_broken.load()) {
            return kFail;
        }
        // Header, 4 bytes of packet id, then the body. A hello with a 3-byte name has a body bound
        // of 4 + 2 + 3 = 9, so 13 bytes are counted besides the header.
        const std::size_t frameBound = wire::kHeaderSize + 4 + bodyBound;
        // When the frame would not fit, one send attempt may make room before the call is refused.
        // A refused call has written nothing and used no packet id, so the connection goes on as
        // before.
        if (queuedLocked() + frameBound > kMaxQueuedBytes) {
            flushLocked();
            if (queuedLocked() + frameBound > kMaxQueuedBytes) {
                return kFail;
            }
        }
        // Ids start at 1, and m_lastPacketId moves on once the frame is finished, so it names a
        // frame that was really queued.
        const std::uint32_t packetId = m_lastPacketId + 1;
        wire::Writer out(m_out);
        out.beginFrame(static_cast<std::uint16_t>(kind));
        out.u32(packetId);
        writeBody(out);
        out.endFrame();
        m_lastPacketId = packetId;
        // The mark is compared with this connection: a procedure that calls on another connection,
        // or another thread that calls on this one, sends at once. Such a send also takes along
        // the frames the procedure has queued so far, as they share one queue.
        if (t_dispatching != this || queuedLocked() >= kEarlyFlushBytes) {
            flushLocked();
        }
        // kOk means the frame was queued and the connection was not found broken. Bytes may still
        // be waiting, and a refusal by the simulator arrives later as an exception message.
        return m_broken.load() ? kFail : kOk;
    }

    Result dispatch(DispatchProc procedure, void* context);

    // Gives 0 before the first call. The id belongs to the latest call of whichever thread, so a
    // caller that wants the id of its own call must keep other threads from calling in between.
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
        // The old mark is saved before it is replaced, so dispatches can nest: a procedure of
        // connection A may dispatch B, and afterwards the thread counts as inside A again.
        explicit DispatchScope(Connection& connection) : m_connection(connection), m_previous(t_dispatching) {
            t_dispatching = &connection;
        }
        // flush() takes the send mutex, so the scope must not end while this thread holds that
        // mutex.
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

    // The caller holds m_sendMutex, as the suffix says here and in flushLocked. Counts the bytes
    // not yet sent, without the sent ones still lying in front of m_outStart.
    [[nodiscard]] std::size_t queuedLocked() const { return m_out.size() - m_outStart; }
    void flushLocked();
    // The caller holds m_receiveMutex, here and for takeFrame; both move m_in and m_inStart.
    void receive();
    // Copies the body of the next complete frame; false when there is none.
    bool takeFrame(std::uint16_t& kind, std::vector<std::byte>& body);
    void breakConnection();

    // One mark per thread, used for comparison and never followed, so a thread inside a procedure
    // does not make other threads hold back their calls.
    static thread_local const Connection* t_dispatching;

    UniqueFd m_fd;
    // Atomic because the sending and the receiving half read and set it under different mutexes.
    // It never goes back to false; a new connection needs a new handle.
    std::atomic<bool> m_broken{false};

    std::mutex m_sendMutex;  // guards m_out, m_outStart and m_lastPacketId; taken alone
    // Bytes from m_outStart to the end are still to be sent. After a partial send that range can
    // begin in the middle of a frame, so its front must not be dropped or reordered.
    std::vector<std::byte> m_out;
    std::size_t m_outStart = 0;
    std::uint32_t m_lastPacketId = 0;

    std::mutex m_receiveMutex;  // guards m_in, m_inStart and m_quitHandedOver; taken alone
    // Bytes from m_inStart to the end are received but not yet taken; the last frame among them
    // may be incomplete.
    std::vector<std::byte> m_in;
    std::size_t m_inStart = 0;
    // Set when a QUIT is about to reach the procedure, whether sent by the simulator or made up
    // here, so that a lost connection does not add a second one.
    bool m_quitHandedOver = false;
};

thread_local const Connection* Connection::t_dispatching = nullptr;

void Connection::breakConnection() {
    // The descriptor stays open until Close, so that no other thread can ever write to a reused number.
    if (!m_broken.exchange(true)) {
        ::shutdown(m_fd.get(), SHUT_RDWR);
    }
}

// Sends from the front of the queue until it is empty, the socket is full or the connection fails.
// What a full socket leaves behind waits for the next call or dispatch.
void Connection::flushLocked() {
    while (m_outStart < m_out.size() && !m_broken.load()) {
        // MSG_DONTWAIT keeps a full socket from blocking the thread while it holds the mutex.
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which
        // would end the process by default.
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
    // On a broken connection the unsent frames are dropped, since nothing can deliver them any
    // more.
    if (m_broken.load() || m_outStart == m_out.size()) {
        m_out.clear();
        // Erasing moves the whole unsent tail, so it waits until enough has been sent. With 300
        // KiB queued, 10 KiB sent just moves m_outStart; once 260 KiB are sent, the remaining 40
        // KiB move to the front.
        m_outStart = 0;
    } else if (m_outStart >= kEarlyFlushBytes) {
        m_out.erase(m_out.begin(), m_out.begin() + static_cast<std::ptrdiff_t>(m_outStart));
        m_outStart = 0;
    }
}

// First drops the bytes already taken as frames, then reads until the socket is empty, the
// read-ahead bound is reached or the connection ends. Bytes read before the end stay in m_in, so
// they are still handed over.
void Connection::receive() {
    if (m_inStart == m_in.size()) {
        m_in.clear();
        m_inStart = 0;
    } else if (m_inStart > 0) {
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(m_inStart));
        m_inStart = 0;
    }
    // Beyond the bound the data stays in the kernel's socket buffer, which in time holds up the
    // sender instead of growing this program.
    while (!m_broken.load() && m_in.size() < kMaxUnreadBytes) {
        const std::size_t at = m_in.size();
        m_in.resize(at + kReadChunk);
        const ssize_t got = ::recv(m_fd.get(), m_in.data() + at, kReadChunk, MSG_DONTWAIT);
        // Cuts the chunk back to what arrived. A failed read gives -1, counted as 0, so no
        // unfilled bytes stay behind to be taken for a frame.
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

// Copies the frame out because the procedure runs without the lock, and a dispatch made inside it
// or on another thread may move m_in. An incomplete frame is left untouched: with a 12-byte body
// of which 10 have arrived the answer is false, and m_inStart moves once all 12 are there.
bool Connection::takeFrame(std::uint16_t& kind, std::vector<std::byte>& body) {
    const std::size_t available = m_in.size() - m_inStart;
    if (available < wire::kHeaderSize) {
        return false;
    }
    const std::span<const std::byte> bytes(m_in.data() + m_inStart, available);
    wire::FrameHeader header;
    if (!wire::parseHeader(bytes, header)) {
        // Nothing after a bad header can be framed again.
        breakConnection();
        m_in.clear();
        m_inStart = 0;
        return false;
    }
    // Subtracting on this side cannot wrap, as the header is known to be there; adding the header
    // size to a received number might overflow.
    if (available - wire::kHeaderSize < header.bodySize) {
        return false;
    }
    const auto first = bytes.subspan(wire::kHeaderSize, header.bodySize);
    body.assign(first.begin(), first.end());
    kind = header.kind;
    m_inStart += wire::kHeaderSize + header.bodySize;
    return true;
}

// Sends what waits, reads once, then hands over frame by frame. If three frames arrived before the
// simulator closed the socket, the procedure gets those three, then a QUIT, and the result is
// kFail; the next dispatch hands over nothing and fails again.
Result Connection::dispatch(DispatchProc procedure, void* context) {
    // Gives frames that an earlier full socket left behind another chance, even in a program that
    // now just dispatches.
    flush();
    {
        std::lock_guard lock(m_receiveMutex);
        // Read once and not in the loop, so a simulator that keeps sending cannot hold this call
        // here for ever.
        receive();
    }
    // Declared before body and store, so it is destroyed after them; everything the procedure
    // calls from here on is held back.
    DispatchScope scope(*this);
    // Keeps the current frame alive while the procedure uses views into it, and reuses its memory
    // for the next one. Nested dispatches each have their own.
    std::vector<std::byte> body;
    MessageStore store;
    for (;;) {
        std::uint16_t kind = 0;
        bool quitNow = false;
        {
            std::lock_guard lock(m_receiveMutex);
            if (!takeFrame(kind, body)) {
                // No complete frame left. On a working connection that is the normal end; on a
                // broken one the QUIT is still due unless it was handed over before.
                if (!m_broken.load() || m_quitHandedOver) {
                    break;
                }
                // Set under the lock and before the procedure runs, so a nested or parallel
                // dispatch, or a procedure that throws, does not lead to a second QUIT.
                m_quitHandedOver = true;
                quitNow = true;
            }
        }
        if (quitNow) {
            store.quit.id = RecvId::quit;
            procedure(store.quit, context);
            break;
        }
        const Recv* message = lf_decode(kind, body, store);
        // A body that does not fit its kind means the two sides disagree on the format, so the
        // frames behind it are discarded too.
        if (message == nullptr) {
            std::lock_guard lock(m_receiveMutex);
            breakConnection();
            m_in.clear();
            m_inStart = 0;
            continue;  // hands over the QUIT next
        }
        // The simulator's own QUIT does not break the connection here; frames behind it are still
        // handed over.
        if (message->id == RecvId::quit) {
            std::lock_guard lock(m_receiveMutex);
            m_quitHandedOver = true;
        }
        // The frame has already left m_in, so a message whose procedure throws is not handed over
        // again. No lock is held, which lets the procedure make calls.
        procedure(*message, context);
    }
    // Reports the state at the end: kFail is possible although this very dispatch handed over
    // messages.
    return m_broken.load() ? kFail : kOk;
}

// Takes the bytes in the machine's own order, without conversion; the other number readers do the
// same with their sizes.
std::optional<std::int32_t> DataReader::int32() {
    std::int32_t value = 0;
    return take(&value, sizeof value) ? std::optional(value) : std::nullopt;
}

std::optional<std::int64_t> DataReader::int64() {
    std::int64_t value = 0;
    return take(&value, sizeof value) ? std::optional(value) : std::nullopt;
}

std::optional<float> DataReader::float32() {
    float value = 0;
    return take(&value, sizeof value) ? std::optional(value) : std::nullopt;
}

std::optional<double> DataReader::float64() {
    double value = 0;
    return take(&value, sizeof value) ? std::optional(value) : std::nullopt;
}

// Always moves on by 32 bytes, whatever the text's length: "N123" gives four characters and the
// padding is skipped. strnlen stops at 32 because a text that fills the field has no NUL.
std::optional<std::string> DataReader::string32() {
    char text[32];
    if (!take(text, sizeof text)) {
        return std::nullopt;
    }
    return std::string(text, ::strnlen(text, sizeof text));
}

// Looks for the NUL itself, as take() needs a size known beforehand. "AB" and its NUL give two
// characters and move on by 3; a NUL at once gives an empty text, which is a value and not
// nullopt.
std::optional<std::string> DataReader::stringV() {
    if (!m_ok) {
        return std::nullopt;
    }
    const auto rest = m_data.subspan(m_at);
    const auto end = std::find(rest.begin(), rest.end(), std::byte{0});
    if (end == rest.end()) {
        m_ok = false;
        return std::nullopt;
    }
    const auto size = static_cast<std::size_t>(end - rest.begin());
    std::string text(reinterpret_cast<const char*>(rest.data()), size);
    m_at += size + 1;
    return text;
}

// m_at never passes the end, so the subtraction cannot wrap. In a 10-byte block an INT32 leaves 6
// bytes; a FLOAT64 then fails, and so does a following INT32 although 4 bytes are there, since
// after a miss the position no longer matches the definition.
bool DataReader::take(void* out, std::size_t size) {
    if (!m_ok || m_data.size() - m_at < size) {
        m_ok = false;
        return false;
    }
    // A copy, because values are packed without padding and may lie at unaligned addresses.
    std::memcpy(out, m_data.data() + m_at, size);
    m_at += size;
    return true;
}

// Clears the caller's handle before the other checks, so each failure after that leaves it null.
// Success means the hello was queued, not that the simulator has answered it.
Result SimConnect_Open(Handle* handle, std::string_view name, std::uint32_t configIndex) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    *handle = nullptr;
    if (configIndex != 0 || name.size() > kMaxTextSize) {
        return kInvalidArgument;
    }
    LocalAddress address;
    if (!makeLocalAddress(serverSocketPath(), address)) {
        return kFail;
    }
    // SOCK_CLOEXEC keeps programs started by this one from inheriting the link.
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) {
        return kFail;
    }
    // A local connect completes at once or fails (nothing listens, or its queue is full): never waits.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0) {
        return kFail;
    }
    auto connection = std::make_unique<Connection>(std::move(fd));
    // The hello goes out before the caller has the handle, so it is the first frame and has packet
    // id 1; the caller's own calls start at 2.
    const Result hello = connection->call(Request::hello, 4 + 2 + name.size(), [&](wire::Writer& out) {
        out.u32(wire::kProtocolVersion);
        out.text(name);
    });
    if (hello != kOk) {
        return kFail;
    }
    *handle = connection.release();
    return kOk;
}

// Makes one attempt to send and discards what the socket does not take. No other thread may still
// use the handle, since the mutexes go with the Connection.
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

Result SimConnect_AddToDataDefinition(Handle handle, std::uint32_t defineId, std::string_view variable,
                                      std::string_view unit, DataType type, float epsilon,
                                      std::uint32_t datumId) {
    if (handle == nullptr || variable.size() > kMaxTextSize || unit.size() > kMaxTextSize) {
        return kInvalidArgument;
    }
    // The bound counts each text as its bytes plus 2, and 12 for type, epsilon and datum id:
    // "PLANE ALTITUDE" in "feet" gives 4 + 16 + 6 + 12 = 38. It must cover all that the lambda
    // writes, as the queue limit is checked against it beforehand.
    return handle->call(Request::addToDataDefinition, 4 + 2 + variable.size() + 2 + unit.size() + 12,
                        [&](wire::Writer& out) {
                            out.u32(defineId);
                            out.text(variable);
                            out.text(unit);
                            out.u32(static_cast<std::uint32_t>(type));
                            out.f32(epsilon);
                            out.u32(datumId);
                        });
}

Result SimConnect_ClearDataDefinition(Handle handle, std::uint32_t defineId) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return handle->call(Request::clearDataDefinition, 4, [&](wire::Writer& out) { out.u32(defineId); });
}

Result SimConnect_SubscribeToSystemEvent(Handle handle, std::uint32_t eventId, std::string_view name) {
    if (handle == nullptr || name.size() > kMaxTextSize) {
        return kInvalidArgument;
    }
    return handle->call(Request::subscribeSystemEvent, 4 + 2 + name.size(), [&](wire::Writer& out) {
        out.u32(eventId);
        out.text(name);
    });
}

Result SimConnect_UnsubscribeFromSystemEvent(Handle handle, std::uint32_t eventId) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return handle->call(Request::unsubscribeSystemEvent, 4, [&](wire::Writer& out) { out.u32(eventId); });
}

Result SimConnect_MapClientEventToSimEvent(Handle handle, std::uint32_t eventId, std::string_view name) {
    if (handle == nullptr || name.size() > kMaxTextSize) {
        return kInvalidArgument;
    }
    return handle->call(Request::mapClientEvent, 4 + 2 + name.size(), [&](wire::Writer& out) {
        out.u32(eventId);
        out.text(name);
    });
}

Result SimConnect_AddClientEventToNotificationGroup(Handle handle, std::uint32_t groupId,
                                                    std::uint32_t eventId, bool maskable) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    // Two ids of 4 bytes and the flag as a single byte make 9.
    return handle->call(Request::addClientEventToGroup, 9, [&](wire::Writer& out) {
        out.u32(groupId);
        out.u32(eventId);
        out.u8(maskable ? 1 : 0);
    });
}

Result SimConnect_SetNotificationGroupPriority(Handle handle, std::uint32_t groupId, std::uint32_t priority) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return handle->call(Request::setGroupPriority, 8, [&](wire::Writer& out) {
        out.u32(groupId);
        out.u32(priority);
    });
}

Result SimConnect_RequestDataOnSimObject(Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                         std::uint32_t objectId, Period period) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return handle->call(Request::requestData, 16, [&](wire::Writer& out) {
        out.u32(requestId);
        out.u32(defineId);
        out.u32(objectId);
        out.u32(static_cast<std::uint32_t>(period));
    });
}

Result SimConnect_RequestDataOnSimObjectType(Handle handle, std::uint32_t requestId, std::uint32_t defineId,
                                             std::uint32_t radiusMeters, SimObjectType type) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return handle->call(Request::requestDataByType, 16, [&](wire::Writer& out) {
        out.u32(requestId);
        out.u32(defineId);
        out.u32(radiusMeters);
        out.u32(static_cast<std::uint32_t>(type));
    });
}

// An empty block may come with a null pointer. arrayCount is checked but not sent, so 0 and 1 give
// the same frame.
Result SimConnect_SetDataOnSimObject(Handle handle, std::uint32_t defineId, std::uint32_t objectId,
                                     std::uint32_t flags, std::uint32_t arrayCount, std::uint32_t unitSize,
                                     const void* data) {
    // The size is checked before a byte of the caller's block is touched.
    if (handle == nullptr || arrayCount > 1 || unitSize > kMaxDataSize || (data == nullptr && unitSize > 0)) {
        return kInvalidArgument;
    }
    const std::span<const std::byte> block(static_cast<const std::byte*>(data), unitSize);
    // The lambda runs before call returns, so the caller's block is not needed afterwards. A block
    // of 88 bytes makes a body of 100.
    return handle->call(Request::setData, 12 + block.size(), [&](wire::Writer& out) {
        out.u32(defineId);
        out.u32(objectId);
        out.u32(flags);
        out.bytes(block);
    });
}

Result SimConnect_TransmitClientEvent(Handle handle, std::uint32_t objectId, std::uint32_t eventId,
                                      std::uint32_t data, std::uint32_t groupId, std::uint32_t flags) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return handle->call(Request::transmitClientEvent, 20, [&](wire::Writer& out) {
        out.u32(objectId);
        out.u32(eventId);
        out.u32(data);
        out.u32(groupId);
        out.u32(flags);
    });
}

// The position is counted with wire::kInitPositionSize, the size on the link, and not with sizeof,
// which may include padding.
Result SimConnect_AICreateNonATCAircraft(Handle handle, std::string_view containerTitle,
                                         std::string_view tailNumber, const InitPosition& position,
                                         std::uint32_t requestId) {
    if (handle == nullptr || containerTitle.size() > kMaxTextSize || tailNumber.size() > kMaxTextSize) {
        return kInvalidArgument;
    }
    return handle->call(Request::aiCreateNonAtcAircraft,
                        2 + containerTitle.size() + 2 + tailNumber.size() + wire::kInitPositionSize + 4,
                        [&](wire::Writer& out) {
                            out.text(containerTitle);
                            out.text(tailNumber);
                            wire::putInitPosition(out, position);
                            out.u32(requestId);
                        });
}

Result SimConnect_GetLastSentPacketID(Handle handle, std::uint32_t* packetId) {
    if (handle == nullptr || packetId == nullptr) {
        return kInvalidArgument;
    }
    *packetId = handle->lastPacketId();
    return kOk;
}

Result SimConnect_AIReleaseControl(Handle handle, std::uint32_t objectId, std::uint32_t requestId) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return handle->call(Request::aiReleaseControl, 8, [&](wire::Writer& out) {
        out.u32(objectId);
        out.u32(requestId);
    });
}

Result SimConnect_AIRemoveObject(Handle handle, std::uint32_t objectId, std::uint32_t requestId) {
    if (handle == nullptr) {
        return kInvalidArgument;
    }
    return handle->call(Request::aiRemoveObject, 8, [&](wire::Writer& out) {
        out.u32(objectId);
        out.u32(requestId);
    });
}

// Just the path travels; the plan file is not opened or checked here.
Result SimConnect_AISetAircraftFlightPlan(Handle handle, std::uint32_t objectId, std::string_view planPath,
                                          std::uint32_t requestId) {
    if (handle == nullptr || planPath.size() > kMaxTextSize) {
        return kInvalidArgument;
    }
    return handle->call(Request::aiSetFlightPlan, 4 + 2 + planPath.size() + 4, [&](wire::Writer& out) {
        out.u32(objectId);
        out.text(planPath);
        out.u32(requestId);
    });
}

}  // namespace orv::platform::simconnect
