/*
 * Answers HTTP requests from a table of canned routes on one background thread, started by the
 * constructor and joined by the destructor. The test thread changes routes and reads the request
 * log while the server runs, so both are guarded by one mutex. run() accepts a connection and
 * hands it to answer(), which reads the request head, logs it, copies the matching route and sends
 * a reply shaped by the route's mode. Waits are cut into short polls so that the stop flag is
 * noticed soon.
 */
#include "support/http_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <span>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

namespace orv::test {

namespace {

constexpr std::chrono::milliseconds kPoll{20};

const char* lf_reason(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        default:
            return "Status";
    }
}

// A send may take only part of the bytes, so the rest is offered again until nothing is left.
// False means the connection failed midway.
bool lf_sendAll(platform::net::TcpStream& socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const std::ptrdiff_t n = socket.send(bytes);
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The header value of `name` (case-insensitive) in the request head; "" when absent.
std::string lf_header(const std::string& head, std::string_view name) {
    // Starting at the first line break skips the request line, which is not a header.
    std::size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const std::size_t begin = at + 2;
        const std::size_t end = head.find("\r\n", begin);
        const std::string line =
            head.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        // The length test comes first because it makes both the colon lookup and the comparison
        // stay inside the line. For "User-Agent: abc" the colon is at index 10 and the value
        // starts at 12, after the blanks.
        if (line.size() > name.size() && line[name.size()] == ':' &&
            std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            const std::size_t value = line.find_first_not_of(' ', name.size() + 1);
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        at = end;
    }
    return {};
}

}  // namespace

HttpServer::HttpServer() {
    platform::net::startup(2, 2);
    m_listener = platform::net::TcpListener::open();
    // Port 0 lets the system pick a free port, which localPort reads back after the bind.
    if (!m_listener.valid() || !m_listener.bind({platform::net::kLoopbackAddress, 0}) ||
        !m_listener.listen()) {
        // The destructor does not run when a constructor throws, so startup has to be balanced
        // here.
        platform::net::cleanup();
        throw std::runtime_error("bind or listen failed");
    }
    m_port = m_listener.localPort();
    // Started last, since run() uses the listener at once.
    m_thread = std::thread([this] { run(); });
}

HttpServer::~HttpServer() {
    m_stop.store(true);
    // The thread must have ended before the listener it polls is closed.
    m_thread.join();
    m_listener.close();
    platform::net::cleanup();
}

std::string HttpServer::baseAddress() const {
    return fmt::format("http://127.0.0.1:{}/", m_port);
}

// Replaces any earlier route of that path. Keys are compared with the request target as sent, so
// they need the leading slash. A reply already under way keeps its own copy.
void HttpServer::setRoute(const std::string& path, Route route) {
    std::lock_guard lock(m_mutex);
    m_routes[path] = std::move(route);
}

void HttpServer::serve(const std::string& path, std::string body) {
    setRoute(path, Route{200, std::move(body), Mode::Whole, 0});
}

void HttpServer::status(const std::string& path, int status, std::string body) {
    setRoute(path, Route{status, std::move(body), Mode::Whole, 0});
}

void HttpServer::stall(const std::string& path, std::string body, std::size_t declaredBytes) {
    setRoute(path, Route{200, std::move(body), Mode::Stall, declaredBytes});
}

void HttpServer::truncate(const std::string& path, std::string body, std::size_t declaredBytes) {
    setRoute(path, Route{200, std::move(body), Mode::Truncate, declaredBytes});
}

void HttpServer::chunked(const std::string& path, std::string body, std::size_t chunkBytes) {
    // The chunk size travels in declaredBytes and must be above zero, or the loop that cuts the
    // body would not advance.
    setRoute(path, Route{200, std::move(body), Mode::Chunked, chunkBytes});
}

void HttpServer::unsized(const std::string& path, std::string body) {
    setRoute(path, Route{200, std::move(body), Mode::Unsized, 0});
}

void HttpServer::remove(const std::string& path) {
    std::lock_guard lock(m_mutex);
    m_routes.erase(path);
}

std::vector<HttpServer::Request> HttpServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::vector<std::string> HttpServer::requestedPaths() const {
    std::vector<std::string> paths;
    // requests() takes the lock and returns a copy; locking here as well would block on the same
    // mutex.
    for (const Request& r : requests()) {
        paths.push_back(r.path);
    }
    return paths;
}

void HttpServer::run() {
    while (!m_stop.load()) {
        if (m_listener.waitReadable(kPoll) <= 0) {
            continue;
        }
        platform::net::TcpStream client = m_listener.accept();
        if (!client.valid()) {
            continue;
        }
        answer(client);
    }
}

void HttpServer::answer(platform::net::TcpStream& client) {
    // The request head; a body is never expected.
    std::string head;
    // The blank line ending the head may arrive split over several reads, so the whole text
    // gathered so far is searched each time.
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (m_stop.load()) {
            return;
        }
        if (client.waitReadable(kPoll) <= 0) {
            continue;
        }
        char buffer[4096];
        const std::ptrdiff_t n = client.receive(std::span(buffer));
        if (n <= 0) {
            return;
        }
        head.append(buffer, static_cast<std::size_t>(n));
    }
    // In "GET /a.zip HTTP/1.1" the blanks are at 3 and 10, which gives the six characters
    // "/a.zip".
    const std::size_t pathBegin = head.find(' ') + 1;
    const std::size_t pathEnd = head.find(' ', pathBegin);
    const std::string path = head.substr(pathBegin, pathEnd - pathBegin);

    Route route{404, "not found", Mode::Whole, 0};
    {
        std::lock_guard lock(m_mutex);
        // Logged before the reply goes out, so a client that has its answer can already find its
        // request in the log.
        m_requests.push_back({path, lf_header(head, "User-Agent")});
        if (const auto found = m_routes.find(path); found != m_routes.end()) {
            // Copied so that the sending below, which can last long, does not hold the lock.
            route = found->second;
        }
    }
    std::string response = fmt::format("HTTP/1.1 {} {}\r\n", route.status, lf_reason(route.status));
    if (route.mode == Mode::Chunked) {
        response += "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
        for (std::size_t at = 0; at < route.body.size(); at += route.declaredBytes) {
            const std::string chunk = route.body.substr(at, route.declaredBytes);
            // Chunk sizes are hexadecimal: 20 bytes in chunks of 16 are sent as "10" and then "4".
            // The zero chunk after the loop ends the body.
            response += fmt::format("{:x}\r\n{}\r\n", chunk.size(), chunk);
        }
        response += "0\r\n\r\n";
    } else if (route.mode == Mode::Unsized) {
        response += "Connection: close\r\n\r\n" + route.body;
    } else {
        // With Truncate, a 3-byte body declared as 10 leaves the client waiting for 7 bytes that
        // do not come.
        const std::size_t declared = route.mode == Mode::Whole ? route.body.size() : route.declaredBytes;
        response += fmt::format("Content-Length: {}\r\nConnection: close\r\n\r\n", declared) + route.body;
    }
    // Only a fully sent Stall reply goes on to the wait below. Until that wait ends, no other
    // connection is accepted.
    if (!lf_sendAll(client, response) || route.mode != Mode::Stall) {
        return;
    }
    // Keep the connection open and silent until the client hangs up or the server stops.
    while (!m_stop.load()) {
        if (client.waitReadable(kPoll) > 0) {
            char buffer[256];
            // Further bytes from the client are dropped; a result of zero or less means it has
            // hung up or failed.
            if (client.receive(std::span(buffer)) <= 0) {
                return;
            }
        }
    }
}

}  // namespace orv::test
