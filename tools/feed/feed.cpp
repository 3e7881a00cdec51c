/*
 * Replays timed datagrams over UDP on the calling thread while a second thread keeps a TCP
 * connection to the program and answers its version request. runFeed owns both and the Session
 * they share: atomic flags carry the link state and the request to stop, and one mutex guards the
 * log and the received messages. With the link on, the replay holds until the version reply is out
 * and the start delay has passed. Sleeps and receive waits are cut into short slices, between
 * which cancellation and the deadline are looked at. The link's results are collected after its
 * thread has been joined.
 */
#include "feed/feed.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "feed/feed_options.h"
#include "platform/net/tcp_socket.h"
#include "platform/net/udp_socket.h"

namespace orv::feed {

namespace {

namespace net = platform::net;
using Clock = std::chrono::steady_clock;

constexpr auto kSlice = std::chrono::milliseconds(50);  // how often a wait looks at the limits
constexpr auto kConnectRetry = std::chrono::milliseconds(200);
constexpr std::size_t kMaxPendingBytes = 65536;  // a peer that never ends a line cannot grow the buffer
constexpr std::size_t kLoggedChars = 300;
constexpr auto kPositionLogPeriod = std::chrono::minutes(1);

// Never converted out of the range of the clock: NaN and negative times are 0, long ones are cut.
constexpr double kLongestSeconds = 1e9;

std::chrono::nanoseconds lf_seconds(double seconds) {
    // The comparison is false for NaN, which gives 0 as a negative time does. The upper limit of
    // 1e9 s is 1e18 ns, which fits a 64-bit nanosecond count (about 9.2e18) and leaves room for
    // adding a clock time.
    const double bounded = seconds > 0.0 ? std::min(seconds, kLongestSeconds) : 0.0;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(bounded));
}

// Control characters escaped and the length bounded, so that every message stays one log line.
std::string lf_printable(std::string_view text) {
    std::string out;
    // The limit counts input bytes, not output: 300 control characters become 1200 characters, as
    // each is written as four, such as \x0A.
    for (const char ch : text.substr(0, kLoggedChars)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20U || c == 0x7FU) {
            out += fmt::format("\\x{:02X}", c);
        } else {
            out += ch;
        }
    }
    if (text.size() > kLoggedChars) {
        out += "...";
    }
    return out;
}

// The state that the replay and the link thread share.
class Session {
  public:
    // Keeps references to the options and the stream and the bare cancel pointer, which may be
    // null, so what they refer to must outlive the session. A limit of 0 seconds puts the deadline
    // at the start, and the first mustEnd then ends the run.
    Session(const FeedOptions& options, std::ostream& out, const std::atomic<bool>* cancel)
        : m_options(options),
          m_out(out),
          m_cancel(cancel),
          m_start(Clock::now()),
          m_deadline(m_start + lf_seconds(std::max(0.0, options.maxSeconds))) {}

    void log(std::string_view text) {
        // Measured before the lock is taken, so lines of the two threads can appear slightly out
        // of time order.
        const std::chrono::duration<double> elapsed = Clock::now() - m_start;
        std::lock_guard lock(m_mutex);
        m_out << fmt::format("[{:9.3f}] {}\n", elapsed.count(), text) << std::flush;
    }

    // True when the run must end now: cancelled or out of time.
    bool mustEnd() {
        if (m_cancel != nullptr && m_cancel->load()) {
            return true;
        }
        if (Clock::now() >= m_deadline) {
            timeLimitReached.store(true);
            return true;
        }
        return false;
    }

    // Sleeps until the time point; false when the run must end first.
    bool sleepUntil(Clock::time_point until) {
        // mustEnd comes before the time check, so even a time point already past gives false once
        // the run must end. The slices bound the delay after a cancel to about 50 ms.
        while (!mustEnd()) {
            const auto now = Clock::now();
            if (now >= until) {
                return true;
            }
            std::this_thread::sleep_for(std::min<Clock::duration>(until - now, kSlice));
        }
        return false;
    }

    void addReceived(std::string message) {
        std::lock_guard lock(m_mutex);
        m_received.push_back(std::move(message));
    }

    std::vector<std::string> takeReceived() {
        std::lock_guard lock(m_mutex);
        return std::move(m_received);
    }

    [[nodiscard]] const FeedOptions& options() const { return m_options; }

    std::atomic<bool> linkConnected{false};
    std::atomic<bool> versionAnswered{false};
    std::atomic<bool> stopLink{false};
    std::atomic<bool> timeLimitReached{false};
    std::atomic<std::size_t> connections{0};
    std::atomic<std::size_t> versionReplies{0};

  private:
    const FeedOptions& m_options;
    std::ostream& m_out;
    const std::atomic<bool>* m_cancel;
    // Declared before m_deadline, because members are initialized in declaration order and the
    // deadline is computed from it.
    const Clock::time_point m_start;
    const Clock::time_point m_deadline;
    std::mutex m_mutex;  // guards m_out and m_received; taken alone
    std::vector<std::string> m_received;
};

// The program sends the user position every second: the first of a connection is logged as it came, the
// others as a count once a minute and when the connection ends. Link thread only.
class PositionLog {
  public:
    explicit PositionLog(Session& session) : m_session(session) {}
    // A copy would log the same count a second time when destroyed.
    PositionLog(const PositionLog&) = delete;
    PositionLog& operator=(const PositionLog&) = delete;
    ~PositionLog() { flush(); }

    // True when the message was a position, logged or counted.
    bool take(const std::string& message) {
        if (!message.starts_with("Qs121=")) {
            return false;
        }
        const auto now = Clock::now();
        if (!m_first) {
            m_first = true;
            m_since = now;
            m_session.log(fmt::format("received {} (the user position; further ones are counted)",
                                      lf_printable(message)));
            return true;
        }
        ++m_unlogged;
        // With one position a second, the first is logged at once and the line a minute later
        // counts about 60 more.
        if (now - m_since >= kPositionLogPeriod) {
            flush();
        }
        return true;
    }

    // The positions counted since the last line.
    void flush() {
        if (m_unlogged > 0) {
            m_session.log(
                fmt::format("received {} more Qs121 message{}", m_unlogged, m_unlogged == 1 ? "" : "s"));
        }
        m_unlogged = 0;
        m_since = Clock::now();
    }

    Session& m_session;
    bool m_first = false;
    std::size_t m_unlogged = 0;
    Clock::time_point m_since;
};

void lf_handleMessage(Session& session, PositionLog& positions, net::TcpStream& stream,
                      const std::string& message) {
    if (!positions.take(message)) {
        session.log(fmt::format("received {}", lf_printable(message)));
    }
    session.addReceived(message);
    if (message == "Qs999=version") {
        const std::string reply = versionReply(session.options());
        // A failed send leaves versionAnswered as it was, so a replay still waiting for the first
        // reply goes on waiting.
        if (stream.send(reply + "\r\n") < 0) {
            session.log(fmt::format("version reply not sent: error {}", net::lastError()));
            return;
        }
        session.log(fmt::format("sent {}", reply));
        session.versionReplies.fetch_add(1);
        // Set last, as it releases the replay waiting in runFeed: the reply is sent, logged and
        // counted by then.
        session.versionAnswered.store(true);
    }
}

// One connection: receives until the program closes it or the run ends.
void lf_serveConnection(Session& session, net::TcpStream& stream) {
    std::array<char, 8192> buffer{};
    std::string pending;
    PositionLog positions(session);
    while (!session.mustEnd() && !session.stopLink.load()) {
        const int ready = stream.waitReadable(kSlice);
        if (ready == 0) {
            continue;
        }
        const std::ptrdiff_t received = ready < 0 ? -1 : stream.receive(buffer);
        if (received <= 0) {
            positions.flush();
            session.log(received == 0 ? "the program closed the link"
                                      : fmt::format("link receive failed: error {}", net::lastError()));
            return;
        }
        pending.append(buffer.data(), static_cast<std::size_t>(received));
        // TCP keeps no message boundaries, so a chunk may hold several messages or part of one.
        // After "Qs999=version\r\nQs1" one message is handled and "Qs1" stays to be completed by
        // the next receive; a CR and LF split between two chunks also meet again in pending.
        for (std::size_t end = pending.find("\r\n"); end != std::string::npos; end = pending.find("\r\n")) {
            lf_handleMessage(session, positions, stream, pending.substr(0, end));
            pending.erase(0, end + 2);
        }
        // Checked after the complete lines are taken out, so many short messages in one chunk do
        // not count towards the limit.
        if (pending.size() > kMaxPendingBytes) {
            session.log(fmt::format("{} bytes without a line end dropped", pending.size()));
            pending.clear();
        }
    }
}

void lf_linkThread(Session& session) {
    bool waitingLogged = false;
    while (!session.mustEnd() && !session.stopLink.load()) {
        const net::Ipv4Endpoint server{session.options().toAddress, session.options().linkPort};
        net::TcpStream stream = net::TcpStream::connectTo(server);
        if (!stream.valid()) {
            if (!waitingLogged) {
                session.log(fmt::format("waiting for the program's server on {}:{}",
                                        addressText(server.address), server.port));
                waitingLogged = true;
            }
            session.sleepUntil(Clock::now() + kConnectRetry);
            continue;
        }
        waitingLogged = false;
        session.connections.fetch_add(1);
        session.linkConnected.store(true);
        session.log(fmt::format("connected to {}:{}", addressText(server.address), server.port));
        lf_serveConnection(session, stream);
        stream.close();
        session.linkConnected.store(false);
    }
}

class Sender {
  public:
    Sender(Session& session, net::UdpSocket& socket) : m_session(session), m_socket(socket) {}

    // False when the datagram limit is reached.
    bool send(std::string_view text, std::uint16_t port, std::size_t& counter) {
        // One limit for both kinds: with maxDatagrams 3, two traffic datagrams and one QNH
        // document use it up, and the fourth call returns false without sending.
        if (m_sent >= m_session.options().maxDatagrams) {
            return false;
        }
        if (!m_socket.sendTo(text, {m_session.options().toAddress, port})) {
            m_session.log(fmt::format("send to port {} failed: error {}", port, net::lastError()));
        }
        ++m_sent;
        ++counter;
        return true;
    }

  private:
    Session& m_session;
    net::UdpSocket& m_socket;
    std::size_t m_sent = 0;
};

}  // namespace

std::string versionReply(const FeedOptions& options) {
    if (options.versionReplyText) {
        return *options.versionReplyText;
    }
    // nlohmann::json keeps the keys of an object sorted, so the default options give
    // {"level":2,"version":"9.0.1"}.
    nlohmann::json reply = {{"version", options.versionText}};
    if (options.level) {
        reply["level"] = *options.level;
    }
    return reply.dump();
}

FeedResult runFeed(const std::vector<TimedDatagram>& datagrams, const FeedOptions& options, std::ostream& log,
                   const std::atomic<bool>* cancel) {
    Session session(options, log, cancel);
    FeedResult result;
    net::UdpSocket socket = net::UdpSocket::open();
    if (!socket.valid()) {
        session.log(fmt::format("no UDP socket: error {}", net::lastError()));
        return result;
    }
    Sender sender(session, socket);

    std::thread link;
    if (options.link) {
        link = std::thread(lf_linkThread, std::ref(session));
        // Each pass sleeps one slice. Without a version reply this ends only by a cancel or the
        // time limit.
        while (!session.versionAnswered.load() && session.sleepUntil(Clock::now() + kSlice)) {
        }
        if (session.versionAnswered.load()) {
            session.sleepUntil(Clock::now() + lf_seconds(options.startDelaySeconds));
        }
    }

    const bool withQnh = !options.qnhJson.empty();
    // The floor of 0.1 s keeps nextQnh moving; with an interval of 0 the loop below would send
    // again and again for the same time point.
    const auto qnhEvery = lf_seconds(std::max(0.1, options.qnhEverySeconds));
    const auto replayStart = Clock::now();
    auto nextQnh = replayStart;
    // Sends every QNH document due before `until`, then sleeps until it; false when the run must end.
    const auto waitSendingQnh = [&](Clock::time_point until) {
        // A document due at the same time as a datagram goes first. With 20 s between documents
        // and datagrams at 0 and 45 s, the first datagram follows the document of 0 s and the
        // second follows those of 20 and 40 s.
        while (withQnh && nextQnh <= until) {
            if (!session.sleepUntil(nextQnh) ||
                !sender.send(options.qnhJson, options.weatherPort, result.qnhSent)) {
                return false;
            }
            nextQnh += qnhEvery;
        }
        return session.sleepUntil(until);
    };

    if (!session.mustEnd()) {
        session.log(fmt::format("replaying {} datagrams to {}:{}", datagrams.size(),
                                addressText(options.toAddress), options.trafficPort));
    }
    bool going = true;
    for (const auto& datagram : datagrams) {
        // Times count from the start of the replay, so delays do not add up. A time earlier than
        // the one before it is already past, and its datagram goes out at once, in file order.
        going = waitSendingQnh(replayStart + lf_seconds(datagram.atSeconds)) &&
                sender.send(datagram.text, options.trafficPort, result.trafficSent);
        if (!going) {
            break;
        }
    }
    // The link stays until the program closes it; QNH goes on meanwhile.
    while (going && options.link && session.linkConnected.load()) {
        going = waitSendingQnh(Clock::now() + kSlice);
    }
    // Must come before the join: the link thread could otherwise serve its connection until the
    // time limit or a cancel.
    session.stopLink.store(true);
    if (link.joinable()) {
        link.join();
    }

    result.connections = session.connections.load();
    result.versionReplies = session.versionReplies.load();
    result.received = session.takeReceived();
    result.timeLimitReached = session.timeLimitReached.load();
    session.log(fmt::format("sent {} traffic and {} QNH datagrams{}", result.trafficSent, result.qnhSent,
                            result.timeLimitReached ? "; time limit reached" : ""));
    return result;
}

}  // namespace orv::feed
