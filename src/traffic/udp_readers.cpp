#include "traffic/udp_readers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/errors.h"
#include "core/log.h"
#include "core/log_safe_text.h"
#include "core/panel_values.h"
#include "core/shell.h"
#include "core/text.h"

namespace orv {

TrafficReader g_trafficReader;
WeatherReader g_weatherReader;
std::atomic<std::int32_t> g_qnh{kStandardQnh};
std::atomic<bool> g_readerError{false};
std::atomic<bool> g_rtOnThisPc{false};

namespace {

namespace net = platform::net;

// A stop waits this long for the receive loop to let go of its socket (it only has to finish the
// datagram in hand).
constexpr auto kStopWait = std::chrono::seconds(2);
// A receive that fails for another reason than a stop is tried again after this pause, not at once.
constexpr auto kReceiveErrorPause = std::chrono::milliseconds(10);

constexpr double kInchHgHundredthsToHpa = 0.33865307;

std::int32_t lf_saturatedInt32(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

template <class Integer>
std::int32_t lf_saturatedInt32(Integer value) {
    return static_cast<std::int32_t>(std::clamp<Integer>(
        value,
        std::is_signed_v<Integer> ? static_cast<Integer>(std::numeric_limits<std::int32_t>::min())
                                  : Integer{0},
        static_cast<Integer>(std::numeric_limits<std::int32_t>::max())));
}

enum class StringQnh { Ok, NoDigits, OutOfRange };

// A decimal integer as the standard string-to-int conversion reads it: leading white space, an optional
// sign, the digits; the rest is ignored.
StringQnh lf_readQnhString(std::string_view text, std::int32_t& value) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const std::size_t firstDigit = at;
    std::int64_t magnitude = 0;
    bool tooLarge = false;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        if (!tooLarge) {
            magnitude = magnitude * 10 + (text[at] - '0');
            tooLarge = magnitude > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
        }
        ++at;
    }
    if (at == firstDigit) {
        return StringQnh::NoDigits;
    }
    const std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (tooLarge || signedValue > std::numeric_limits<std::int32_t>::max() ||
        signedValue < std::numeric_limits<std::int32_t>::min()) {
        return StringQnh::OutOfRange;
    }
    value = static_cast<std::int32_t>(signedValue);
    return StringQnh::Ok;
}

// ---- the panel: every change is followed by a repaint of the connection strip

void lf_setTrafficState(std::int32_t state) {
    g_mainWindow.trafficState.store(state);
    gf_repaintStrip(PanelStrip::connection);
}

void lf_setWeatherState(std::int32_t state) {
    g_mainWindow.weatherState.store(state);
    gf_repaintStrip(PanelStrip::connection);
}

// A stored QNH on the panel; a weather reader shown without data is receiving again.
void lf_showQnh(std::int32_t value) {
    g_mainWindow.qnhValue.store(value);
    std::int32_t noData = kReaderNoData;
    g_mainWindow.weatherState.compare_exchange_strong(noData, kReaderReceiving);
    gf_repaintStrip(PanelStrip::connection);
}

bool lf_rtConnected() {
    return g_mainWindow.rtConnected.load();
}

bool lf_rtOnThisPc() {
    return g_rtOnThisPc.load();
}

// Halves away from zero, in double precision so that no value overflows on the way.
std::int32_t lf_roundHalfAway(double value) {
    return lf_saturatedInt32(std::round(value));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// UdpReader

UdpReader::UdpReader(std::string name) : m_name(std::move(name)) {}

UdpReader::~UdpReader() = default;

void UdpReader::createSocket() {
    const int started = net::startup(2, 2);
    if (started != 0) {
        throw SysErrorException(30, fmt::format("WSA startup error: {}", started));
    }
    std::lock_guard lock(m_socketMutex);
    m_socketLibraryStarted = true;
    m_socket = net::UdpSocket::open();
    m_shutDown = false;
    if (!m_socket.valid()) {
        throw SysErrorException(31, fmt::format("failed to create the socket with error: {}",
                                                gf_winsockErrorText(net::lastError())));
    }
}

void UdpReader::bindPort(std::uint16_t port) {
    const bool onThisPc = lf_rtOnThisPc();
    std::lock_guard lock(m_socketMutex);
    if (stop.load() && !m_socket.valid()) {
        return;  // closed by a stop before the bind: the loop ends at once
    }
    if (!m_socket.bind({onThisPc ? net::kLoopbackAddress : net::kAnyAddress, port})) {
        throw SysErrorException(32, fmt::format("bind to stream socket failed with error: {}",
                                                gf_winsockErrorText(net::lastError())));
    }
}

bool UdpReader::socketValid() const {
    std::lock_guard lock(m_socketMutex);
    return m_socket.valid();
}

net::Ipv4Endpoint UdpReader::boundEndpoint() const {
    std::lock_guard lock(m_socketMutex);
    return m_socket.valid() ? m_socket.localEndpoint() : net::Ipv4Endpoint{};
}

bool UdpReader::wasShutDown() {
    std::lock_guard lock(m_socketMutex);
    return m_shutDown;
}

void UdpReader::receiveLoop() {
    const bool onThisPc = lf_rtOnThisPc();
    // A repeat is one of the datagram before it in this run: the last one of an earlier run is none.
    m_previous.clear();
    bool run = false;
    {
        std::lock_guard lock(m_socketMutex);
        run = !stop.load() && m_socket.valid();
        m_loopRunning = run;
    }
    while (run && !stop.load()) {
        const std::ptrdiff_t received = m_socket.receive(std::span(m_buffer));
        if (received <= 0) {
            // An empty datagram, an error, or the wake-up of a stop. A socket that a stop has shut down
            // only ever answers 0, so the loop ends then even when `stop` was cleared again meanwhile.
            if (wasShutDown()) {
                break;
            }
            if (received < 0 && !stop.load()) {
                std::this_thread::sleep_for(kReceiveErrorPause);
            }
            continue;
        }
        handleReceived(static_cast<std::size_t>(received), onThisPc);
    }
    {
        std::lock_guard lock(m_socketMutex);
        m_socket.close();
        m_loopRunning = false;
    }
    m_loopEnded.notify_all();
    onStopped();
}

void UdpReader::handleReceived(std::size_t size, bool rtOnThisPc) {
    if (size >= kReceiveBufferSize) {
        overrunLog.write(gf_writeLogLine, fmt::format("buffer overrun: {} bytes", size));
        return;
    }
    m_buffer[size] = '\0';
    m_datagram = std::string_view(m_buffer.data(), std::strlen(m_buffer.data()));
    datagramCount.fetch_add(1);
    if (!rtOnThisPc) {
        // From another PC the same datagram may arrive twice in a row; the repeat is not processed.
        if (m_datagram == m_previous) {
            return;
        }
        m_previous.assign(m_datagram);
    }
    process();
}

void UdpReader::handleBytes(std::string_view bytes, bool rtOnThisPc) {
    const std::size_t copied = std::min(bytes.size(), m_buffer.size());
    std::memcpy(m_buffer.data(), bytes.data(), copied);
    handleReceived(bytes.size(), rtOnThisPc);
}

void UdpReader::endThread() {
    bool started = false;
    {
        std::lock_guard lock(m_socketMutex);
        m_socket.close();
        started = std::exchange(m_socketLibraryStarted, false);
    }
    // Only the start-up of this reader is undone: on Windows a clean-up without its start-up would end the
    // socket library under the other sockets of the program.
    if (started) {
        net::cleanup();
    }
}

void UdpReader::stopAndClose() {
    stop.store(true);
    std::unique_lock lock(m_socketMutex);
    if (m_socket.valid()) {
        m_shutDown = true;
        m_socket.shutdown();
    }
    if (m_loopRunning) {
        m_loopEnded.wait_for(lock, kStopWait, [this] { return !m_loopRunning; });
    }
    if (!m_loopRunning) {
        m_socket.close();
    }
}

// ---------------------------------------------------------------------------------------------------------
// TrafficReader

TrafficReader::TrafficReader() : UdpReader("Traffic Reader") {
    m_fields.reserve(64);
}

void TrafficReader::process() {
    const std::string_view text = datagram();
    if (text.find(" VEH") != std::string_view::npos) {
        return;
    }
    gf_splitTrafficLine(text, m_fields);
    processLine(m_fields, *this);
}

void TrafficReader::onStopped() {
    lf_setTrafficState(kReaderStopped);
    gf_writeLogLine("Traffic Reader has stopped");
}

// ---------------------------------------------------------------------------------------------------------
// WeatherReader

WeatherReader::WeatherReader() : UdpReader("QNH Reader") {}

void WeatherReader::process() {
    const std::string_view text = datagram();
    try {
        nlohmann::json document = nlohmann::json::parse(text);
        // A null document becomes an object here; any kind other than an object throws.
        const nlohmann::json& qnh = document["QNH"];
        std::int32_t value = kStandardQnh;
        if (qnh.empty()) {  // missing, null, {} or []
            badQnhLog.write(gf_writeLogLine, fmt::format("no QNH {}", gf_logSafeText(text)));
            return;
        }
        if (qnh.is_number_unsigned()) {
            value = lf_saturatedInt32(qnh.get<std::uint64_t>());
        } else if (qnh.is_number_integer()) {
            value = lf_saturatedInt32(qnh.get<std::int64_t>());
        } else if (qnh.is_number_float()) {
            // Rounded as a single-precision value; one beyond that range is only ever too large.
            const double number = qnh.get<double>();
            constexpr double kFloatMax = static_cast<double>(std::numeric_limits<float>::max());
            value = lf_roundHalfAway(
                std::fabs(number) <= kFloatMax ? static_cast<double>(static_cast<float>(number)) : number);
        } else if (qnh.is_string()) {
            std::int32_t read = 0;
            switch (lf_readQnhString(qnh.get_ref<const std::string&>(), read)) {
                case StringQnh::Ok:
                    value = read;
                    break;
                case StringQnh::NoDigits:
                    badQnhLog.write(gf_writeLogWarning,
                                    fmt::format("QNH string invalid arg: {}", "invalid stoi argument"));
                    break;
                case StringQnh::OutOfRange:
                    badQnhLog.write(gf_writeLogWarning,
                                    fmt::format("QNH string out of range: {}", "stoi argument out of range"));
                    break;
            }
        } else {
            badQnhLog.write(gf_writeLogLine, fmt::format("no QNH {}", gf_logSafeText(text)));
        }
        if (value > 1080) {
            // Hundredths of an inch of mercury.
            value = lf_roundHalfAway(static_cast<double>(value) * kInchHgHundredthsToHpa);
        }
        if (value < 930 || value > 1080) {
            badQnhLog.write(gf_writeLogLine,
                            fmt::format("? Strange QNH {} found in {}", value, gf_logSafeText(text)));
            return;
        }
        if (value != lastQnh.load() || value == kStandardQnh) {
            lastQnh.store(value);
            g_qnh.store(value);
            lf_showQnh(value);
        }
    } catch (const std::exception& e) {
        badQnhLog.write(gf_writeLogLine,
                        fmt::format("Exception {}, in {}", gf_logSafeText(e.what()), gf_logSafeText(text)));
    }
}

void WeatherReader::onStopped() {
    gf_writeLogLine("QNH Reader has stopped");
}

// ---------------------------------------------------------------------------------------------------------
// Threads, watchdog, reset, stop

namespace {

void lf_readerThread(UdpReader& reader, std::uint16_t port, bool traffic) {
    try {
        reader.createSocket();
        reader.bindPort(port);
        if (traffic) {
            lf_setTrafficState(kReaderReceiving);
        } else {
            lf_setWeatherState(kReaderReceiving);
        }
        gf_writeLogIndented(fmt::format("{} connected", reader.name()));
        reader.receiveLoop();
        reader.endThread();
    } catch (const std::exception& e) {
        gf_writeLogIndented(fmt::format("{} disconnected", reader.name()));
        gf_readerStopped(traffic, e.what());
    }
}

// One reader's turn of the watchdog.
void lf_checkAlive(UdpReader& reader, bool traffic) {
    const std::int32_t count = reader.datagramCount.load();
    const bool unchanged = count == reader.lastSeenCount;
    reader.lastSeenCount = count;
    const auto setState = traffic ? lf_setTrafficState : lf_setWeatherState;
    if (unchanged) {
        setState(kReaderNoData);
        reader.shownReceiving.store(false);
    } else if (!reader.shownReceiving.load()) {
        reader.shownReceiving.store(true);
        setState(kReaderReceiving);
    }
}

}  // namespace

void lf_trafficReaderThread(std::uint16_t port) {
    lf_readerThread(g_trafficReader, port, true);
}

void lf_qnhReaderThread(std::uint16_t port) {
    lf_readerThread(g_weatherReader, port, false);
}

void gf_checkReadersAlive() {
    if (!lf_rtConnected()) {
        return;
    }
    lf_checkAlive(g_weatherReader, false);
    lf_checkAlive(g_trafficReader, true);
}

void gf_resetTrafficReaders() {
    g_trafficReader.reset();
    g_trafficReader.stop.store(false);
    g_weatherReader.stop.store(false);
    g_trafficReader.shownReceiving.store(true);
    g_weatherReader.shownReceiving.store(true);
    g_weatherReader.lastQnh.store(kStandardQnh);
    g_trafficReader.overrunLog.reset();
    g_weatherReader.overrunLog.reset();
    g_weatherReader.badQnhLog.reset();
    gf_resetReportQueueLog();
}

void gf_stopTrafficReaders() {
    g_weatherReader.stopAndClose();
    g_trafficReader.stopAndClose();
}

void gf_readerStopped(bool traffic, const std::string& text) {
    gf_showStatus(fmt::format("The {} has stopped with an error: {}",
                              traffic ? "TrafficReader " : "WeatherReader", text),
                  true);
    g_readerError.exchange(true);
}

}  // namespace orv
