#pragma once

// The local test backend: an HTTP and an HTTPS server on a loopback address,
// each on its own ephemeral port, with path routing, a request recorder and
// fault injection. Tests, benchmarks and the host stand-in run it in-process.
//
// Adding routes (later API families do it the same way):
//
//     yqbackend::BackendServer server;           // starts at once
//     server.Route("/_qt_client/yq.x.y/1.0.0", [](const yqbackend::BackendRequest &req) {
//         return yqbackend::BackendResponse::Envelope(R"({"count": 3})");
//     });
//     server.Answer("/_thumbs/thumb_count", yqbackend::BackendResponse::Json(R"({"code": 0})"));
//
// A route matches the request path exactly (the query is not part of it); an
// unknown path gets a 404 with a non-JSON body. Handlers run on the server's
// threads, several at once: guard what they share. Every request is recorded
// (Requests, WaitForRequests) before its handler runs. A family's routes can
// live in a function `void AddXxxRoutes(BackendServer &)` next to its tests.
//
// Faults are fields of the answer: nDelayMs (answer late), bHang (answer only
// after ReleaseHangs or Stop, at most kMaxHangMs), bCloseWithoutAnswer
// (reset the connection), any nStatus, any body text. HandshakeClosePort()
// is a TLS port that drops every connection after the client's first
// handshake message.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace yqbackend {

class BackendCerts;

struct BackendRequest {
    std::string strMethod;
    std::string strPath;  // without the query
    std::string strQuery; // the raw text after "?", "" when none
    std::string strBody;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string strServerAddress; // address the client connected to
    bool bTls = false;
    bool bProxied = false; // arrived in absolute form, as a proxy receives it
    std::chrono::steady_clock::time_point received;

    // First header of that name (case-insensitive), "" when absent.
    std::string Header(const std::string &name) const;
    // Decoded value of the first query key of that name, "" when absent.
    std::string QueryValue(const std::string &key) const;
    // The query's keys in order of appearance.
    std::vector<std::string> QueryKeys() const;
};

struct BackendResponse {
    int nStatus = 200;
    std::string strBody;
    std::string strContentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    int nDelayMs = 0;
    bool bHang = false;
    bool bCloseWithoutAnswer = false;
    bool bChunked = false; // no length announced: the body goes in chunks

    static BackendResponse Json(const std::string &body, int status = 200);
    // {"code": 0, "msg": "ok", "data": <data>, "requestId": "test-request"}
    static BackendResponse Envelope(const std::string &dataJson);
    static BackendResponse Text(const std::string &body, int status = 200);
};

using RouteHandler = std::function<BackendResponse(const BackendRequest &)>;

class BackendServer {
public:
    struct Options {
        std::string strBindAddress = "127.0.0.1";
        bool bHttp = true;
        bool bHttps = true;
        bool bHandshakeClose = true;
        int nThreads = 32;
        std::vector<std::string> extraCertNames;
    };

    BackendServer();
    explicit BackendServer(const Options &options);
    ~BackendServer();
    BackendServer(const BackendServer &) = delete;
    BackendServer &operator=(const BackendServer &) = delete;

    void Stop();

    uint16_t HttpPort() const { return m_nHttpPort; }
    uint16_t HttpsPort() const { return m_nHttpsPort; }
    uint16_t HandshakeClosePort() const { return m_nHandshakePort; }
    const std::string &BindAddress() const { return m_options.strBindAddress; }
    // PEM file of the CA that signed the server certificate.
    const std::string &CaFile() const;

    // "host:port" for URLs: "https://" + HttpsHost("api.yq.localhost") + "/..."
    std::string HttpsHost(const std::string &name) const { return name + ":" + std::to_string(m_nHttpsPort); }
    std::string HttpHost(const std::string &name) const { return name + ":" + std::to_string(m_nHttpPort); }

    void Route(const std::string &path, RouteHandler handler);
    void Answer(const std::string &path, const BackendResponse &response);
    void RemoveRoute(const std::string &path);
    // The next `times` requests of the path get this answer instead of the
    // route's; overrides of one path are used in the order given.
    void AnswerNext(const std::string &path, const BackendResponse &response, int times = 1);

    std::vector<BackendRequest> Requests() const;
    std::vector<BackendRequest> RequestsFor(const std::string &path) const;
    size_t CountFor(const std::string &path) const;
    void ClearRequests();
    bool WaitForRequests(size_t count, std::chrono::milliseconds timeout) const;

    void ReleaseHangs();

    static constexpr int kMaxHangMs = 60000;

    // Used by the server's request handlers.
    BackendResponse Dispatch(const BackendRequest &request);
    void Record(const BackendRequest &request);
    // How many times ReleaseHangs has run; read before a request is
    // recorded, so that a release as soon as it shows ends its hang.
    uint64_t ReleaseEpoch();
    // Waits for Stop or the time, whichever comes first.
    void Pause(int milliseconds);
    // Waits for a ReleaseHangs after epoch, Stop or kMaxHangMs.
    void HangSince(uint64_t epoch);

private:
    class Impl;

    Options m_options;
    std::unique_ptr<BackendCerts> m_certs;
    std::unique_ptr<Impl> m_impl;
    uint16_t m_nHttpPort = 0;
    uint16_t m_nHttpsPort = 0;
    uint16_t m_nHandshakePort = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_recorded;
    std::map<std::string, RouteHandler> m_routes;
    std::vector<BackendRequest> m_requests;
    std::map<std::string, std::vector<std::pair<BackendResponse, int>>> m_overrides;

    std::mutex m_hangMutex;
    std::condition_variable m_hangCv;
    uint64_t m_nReleaseEpoch = 0;
    bool m_bStopping = false;
};

} // namespace yqbackend
