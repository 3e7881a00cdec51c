#pragma once
// The two UDP readers of RealTraffic's datagrams, each on a thread of its own: traffic lines on port 49005
// (TrafficReader, handed to processLine) and the air pressure as a small JSON document on port 49004
// (WeatherReader). Also the readers' watchdog for the panel, their reset and the report of a reader that
// stopped with an error.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/log_throttle.h"
#include "platform/net/udp_socket.h"
#include "traffic/traffic_line.h"

namespace orv {

inline constexpr std::uint16_t kTrafficPort = 49005;
inline constexpr std::uint16_t kWeatherPort = 49004;
// The receive buffer; a datagram of this size or more is dropped as an overrun.
inline constexpr std::size_t kReceiveBufferSize = 16384;
inline constexpr std::int32_t kStandardQnh = 1013;
// A reader's state on the panel.
inline constexpr std::int32_t kReaderReceiving = 1;
inline constexpr std::int32_t kReaderNoData = 2;   // no datagram since the watchdog's last check
inline constexpr std::int32_t kReaderStopped = 3;  // also: not started

// What the two readers share: the socket and the receive loop. The reader objects live for the whole
// program; a new run starts fresh threads on them after gf_resetTrafficReaders.
class UdpReader {
  public:
    explicit UdpReader(std::string name);
    virtual ~UdpReader();
    UdpReader(const UdpReader&) = delete;
    UdpReader& operator=(const UdpReader&) = delete;

    // The socket library's start-up and a new UDP socket. SysErrorException 30 or 31.
    void createSocket();
    // Binds the socket: 127.0.0.1 when RealTraffic runs on this PC, else all addresses. Port 0 lets the
    // system choose (tests). SysErrorException 32. Nothing is bound once a stop has closed the socket.
    void bindPort(std::uint16_t port);
    // Receives until `stop`, then closes the socket and calls onStopped.
    void receiveLoop();
    // The end of a reader thread: closes the socket when it is still valid and balances the start-up.
    void endThread();

    // Any thread (FinalExit): sets `stop`, wakes a receive blocked on the socket, waits briefly until the
    // loop has let go of the socket and closes it, unless the loop closes it itself.
    void stopAndClose();

    // The current datagram (up to its first NUL byte), a view into the receive buffer. Reader thread.
    [[nodiscard]] std::string_view datagram() const { return m_datagram; }
    // Copies the bytes into the receive buffer and handles them as a received datagram (tests and the
    // fuzz target; the receive loop does the same with what it received).
    void handleBytes(std::string_view bytes, bool rtOnThisPc);

    [[nodiscard]] const std::string& name() const { return m_name; }
    [[nodiscard]] bool socketValid() const;
    // The bound address and port (the one the system chose for port 0); all 0 when no socket is bound.
    [[nodiscard]] platform::net::Ipv4Endpoint boundEndpoint() const;

    std::atomic<bool> stop{false};
    // The lines that a flood of datagrams could repeat: at most one a minute each.
    LogThrottle overrunLog;
    // Every datagram of 1 to 16383 bytes, repeats included. Written by the reader thread.
    std::atomic<std::int32_t> datagramCount{0};
    // The watchdog's (main-loop thread) view: the count at its last check and whether it last showed the
    // reader as receiving; the reset sets the flag again.
    std::int32_t lastSeenCount = 0;
    std::atomic<bool> shownReceiving{true};

  protected:
    virtual void process() = 0;
    virtual void onStopped() = 0;

  private:
    // One datagram of `size` bytes in the receive buffer: counted, tested for a repeat, processed.
    void handleReceived(std::size_t size, bool rtOnThisPc);
    bool wasShutDown();

    const std::string m_name;
    std::string_view m_datagram;
    std::array<char, kReceiveBufferSize> m_buffer{};
    std::string m_previous;  // the last datagram handed to process

    // Guards m_socket's creation, binding and closing, m_loopRunning, m_shutDown and m_socketLibraryStarted.
    // The receive itself runs without it: while the loop runs only the loop closes the socket. Taken alone.
    mutable std::mutex m_socketMutex;
    std::condition_variable m_loopEnded;
    platform::net::UdpSocket m_socket;
    bool m_loopRunning = false;
    bool m_shutDown = false;
    bool m_socketLibraryStarted =
        false;  // createSocket started the socket library, endThread ends it  // a stop has shut the socket
                // down: the loop ends whatever `stop` says now
};

// Traffic lines: " VEH" lines are ignored, the others split at commas and handed to processLine. Its
// TrafficLineState holds the centre, the reference altitude, the latest time stamp and the renewal
// callsigns.
class TrafficReader : public UdpReader, public TrafficLineState {
  public:
    TrafficReader();

  protected:
    void process() override;
    void onStopped() override;

  private:
    std::vector<std::string_view> m_fields;
};

// The QNH datagram: {"QNH": value} in hectopascal or hundredths of an inch of mercury.
class WeatherReader : public UdpReader {
  public:
    WeatherReader();

    // The last QNH stored, hectopascal; 0 at start, 1013 after a reset.
    std::atomic<std::int32_t> lastQnh{0};
    // Every line about a datagram without a usable QNH: at most one a minute.
    LogThrottle badQnhLog;

  protected:
    void process() override;
    void onStopped() override;
};

extern TrafficReader g_trafficReader;
extern WeatherReader g_weatherReader;

// The current QNH in hectopascal; 1013 until one arrives. Read by the movement model.
extern std::atomic<std::int32_t> g_qnh;
// A reader stopped with an error; the run and the half-minute work turn it into an exit.
extern std::atomic<bool> g_readerError;
// RealTraffic runs on this PC (set by the start-up when it finds RealTraffic.jar): the readers listen on
// 127.0.0.1 and process repeated datagrams too, and the program is RealTraffic's TCP server.
extern std::atomic<bool> g_rtOnThisPc;

// Thread bodies, started and detached by the run with kTrafficPort and kWeatherPort.
void lf_trafficReaderThread(std::uint16_t port);
void lf_qnhReaderThread(std::uint16_t port);

// The watchdog (main-loop thread): a reader without a datagram since the last check shows 2 on the
// panel, one that receives again 1. Nothing while the RealTraffic link is down.
void gf_checkReadersAlive();
// The readers' state for a new connection or run: time stamp 0, renewal callsigns emptied, stop flags
// cleared, both shown as receiving, last QNH 1013.
void gf_resetTrafficReaders();
// Stops both readers, the weather reader first (FinalExit).
void gf_stopTrafficReaders();
// A reader thread ended with an error: the status line says so and g_readerError is raised.
void gf_readerStopped(bool traffic, const std::string& text);

}  // namespace orv
