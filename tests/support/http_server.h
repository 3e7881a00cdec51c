#pragma once
// A tiny HTTP/1.1 server on 127.0.0.1 (a free port) for download tests: one connection at a time, one
// request per connection. Unknown paths get 404.
#include <atomic>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/tcp_socket.h"

namespace orv::test {

class HttpServer {
  public:
    struct Request {
        std::string path;
        std::string userAgent;
    };

    HttpServer();
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // "http://127.0.0.1:<port>/"
    [[nodiscard]] std::string baseAddress() const;

    // 200 with the body.
    void serve(const std::string& path, std::string body);
    // Any status, with the body.
    void status(const std::string& path, int status, std::string body = {});
    // Announces `declaredBytes`, sends `body`, then sends nothing more until the client gives up.
    void stall(const std::string& path, std::string body, std::size_t declaredBytes);
    // Announces `declaredBytes`, sends `body` (shorter) and closes the connection.
    void truncate(const std::string& path, std::string body, std::size_t declaredBytes);
    // 200 with the body in chunks of `chunkBytes` (chunked transfer coding), announcing no size.
    void chunked(const std::string& path, std::string body, std::size_t chunkBytes);
    // 200 with the body, announcing no size: the end of the connection ends the body.
    void unsized(const std::string& path, std::string body);
    void remove(const std::string& path);

    [[nodiscard]] std::vector<Request> requests() const;
    [[nodiscard]] std::vector<std::string> requestedPaths() const;

  private:
    enum class Mode { Whole, Stall, Truncate, Chunked, Unsized };
    struct Route {
        int status = 200;
        std::string body;
        Mode mode = Mode::Whole;
        std::size_t declaredBytes = 0;  // the chunk size of a chunked reply
    };

    void run();
    void answer(platform::net::TcpStream& client);
    void setRoute(const std::string& path, Route route);

    platform::net::TcpListener m_listener;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;  // guards m_routes and m_requests
    std::map<std::string, Route> m_routes;
    std::vector<Request> m_requests;
    std::thread m_thread;
};

}  // namespace orv::test
