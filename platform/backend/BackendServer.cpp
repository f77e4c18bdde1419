/*
 * Runs the in-process test backend over LoopbackHttpServer: each request becomes a BackendRequest,
 * is recorded, is answered by Dispatch from one-shot overrides or path routes, and is then delayed
 * or held according to its answer's fault fields. Routes, overrides and the request log share
 * m_mutex. The hang and stop state shares m_hangMutex and m_hangCv, so Stop and ReleaseHangs can
 * wake waiting handler threads. Impl optionally runs a plain TCP port that reads once and closes.
 */
#include "BackendServer.h"

#include "BackendCerts.h"
#include "LoopbackHttpServer.h"

#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <tuple>

namespace yqbackend {
namespace {

// Lengths must match first, so "Host" equals "host" but "Hos" does not.
bool SameText(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// The request as the routes see it; a proxy's absolute form keeps only its path.
BackendRequest ToBackendRequest(const LoopbackRequest &request) {
    BackendRequest req;
    req.strMethod = request.strMethod;
    std::string uri = request.strTarget;
    if (uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0) {
        req.bProxied = true;
        const size_t slash = uri.find('/', uri.find("//") + 2);
        uri = slash == std::string::npos ? "/" : uri.substr(slash);
    }
    std::tie(req.strPath, req.strQuery) = LoopbackHttpServer::SplitTarget(uri);
    req.strBody = request.strBody;
    req.headers = request.headers;
    req.strServerAddress = request.strServerAddress;
    req.bTls = request.bTls;
    req.received = std::chrono::steady_clock::now();
    return req;
}

// Records a request, routes it and keeps its answer's delay or hang.
LoopbackAnswer Serve(BackendServer &server, const LoopbackRequest &request) {
    const BackendRequest req = ToBackendRequest(request);
    // Read before Record: a test that sees the request and then calls ReleaseHangs moves the epoch
    // past this value, so the hang below ends even if the release came before HangSince began
    // waiting.
    const uint64_t arrival = server.ReleaseEpoch();
    server.Record(req);

    const BackendResponse answer = server.Dispatch(req);
    // The delay runs before any hang, and both end early on Stop.
    if (answer.nDelayMs > 0) {
        server.Pause(answer.nDelayMs);
    }
    if (answer.bHang) {
        server.HangSince(arrival);
    }
    LoopbackAnswer out;
    out.bClose = answer.bCloseWithoutAnswer;
    out.nStatus = answer.nStatus;
    out.strContentType = answer.strContentType;
    out.headers = answer.headers;
    out.strBody = answer.strBody;
    out.bChunked = answer.bChunked;
    return out;
}

} // namespace

std::string BackendRequest::Header(const std::string &name) const {
    for (const auto &header : headers) {
        if (SameText(header.first, name)) {
            return header.second;
        }
    }
    return std::string();
}

std::string BackendRequest::QueryValue(const std::string &key) const {
    for (const auto &pair : LoopbackHttpServer::SplitQuery(strQuery)) {
        // Key comparison is exact and case-sensitive; the first matching pair wins.
        if (pair.first == key) {
            return pair.second;
        }
    }
    return std::string();
}

std::vector<std::string> BackendRequest::QueryKeys() const {
    std::vector<std::string> keys;
    for (const auto &pair : LoopbackHttpServer::SplitQuery(strQuery)) {
        keys.push_back(pair.first);
    }
    return keys;
}

BackendResponse BackendResponse::Json(const std::string &body, int status) {
    BackendResponse response;
    response.nStatus = status;
    response.strBody = body;
    return response;
}

BackendResponse BackendResponse::Envelope(const std::string &dataJson) {
    // dataJson is pasted in verbatim, so it must already be valid JSON such as "[]" or "{}".
    return Json(R"({"code": 0, "data": )" + dataJson + R"(, "msg": "ok", "requestId": "test-request"})");
}

BackendResponse BackendResponse::Text(const std::string &body, int status) {
    BackendResponse response;
    response.nStatus = status;
    response.strBody = body;
    response.strContentType = "text/html";
    return response;
}

class BackendServer::Impl {
public:
    std::unique_ptr<LoopbackHttpServer> server;
    std::unique_ptr<Poco::Net::ServerSocket> handshakeSocket;
    std::thread handshakeThread;
    std::atomic<bool> stop{false};

    // Accepts a connection, reads the client's first handshake message and drops it.
    void RunHandshakeClose() {
        while (!stop) {
            try {
                // The 50 ms poll keeps the loop from blocking in accept, so it sees stop soon
                // after Stop sets it.
                if (!handshakeSocket->poll(Poco::Timespan(0, 50000), Poco::Net::Socket::SELECT_READ)) {
                    continue;
                }
                Poco::Net::StreamSocket client = handshakeSocket->acceptConnection();
                // Reads once, at most 4096 bytes and at most 2 s, then closes without answering.
                client.setReceiveTimeout(Poco::Timespan(2, 0));
                char buffer[4096];
                client.receiveBytes(buffer, sizeof(buffer));
                client.close();
            } catch (const Poco::Exception &) {
                // a client that gave up first: nothing to do
            }
        }
    }
};

BackendServer::BackendServer() : BackendServer(Options()) {}

// m_certs is built before the server because serverOptions takes its key and certificate paths;
// members initialise in declaration order, which matches this.
BackendServer::BackendServer(const Options &options)
    : m_options(options), m_certs(std::make_unique<BackendCerts>(options.extraCertNames)),
      m_impl(std::make_unique<Impl>()) {
    LoopbackHttpServer::Options serverOptions;
    serverOptions.strBindAddress = m_options.strBindAddress;
    serverOptions.bHttp = m_options.bHttp;
    serverOptions.bHttps = m_options.bHttps;
    serverOptions.strKeyFile = m_certs->KeyFile();
    serverOptions.strCertFile = m_certs->CertFile();
    serverOptions.nThreads = m_options.nThreads;
    serverOptions.nMaxQueued = 256;
    serverOptions.nTimeoutSeconds = 10;
    m_impl->server = std::make_unique<LoopbackHttpServer>(
        serverOptions, [this](const LoopbackRequest &request) { return Serve(*this, request); });
    m_nHttpPort = m_impl->server->HttpPort();
    m_nHttpsPort = m_impl->server->HttpsPort();
    if (m_options.bHandshakeClose) {
        m_impl->handshakeSocket =
            std::make_unique<Poco::Net::ServerSocket>(Poco::Net::SocketAddress(m_options.strBindAddress, 0));
        m_nHandshakePort = m_impl->handshakeSocket->address().port();
        m_impl->handshakeThread = std::thread([this] { m_impl->RunHandshakeClose(); });
    }
}

BackendServer::~BackendServer() {
    Stop();
}

void BackendServer::Stop() {
    {
        std::lock_guard<std::mutex> lock(m_hangMutex);
        // m_bStopping makes Stop run only once, so the destructor's call after an explicit Stop
        // returns at once.
        if (m_bStopping) {
            return;
        }
        m_bStopping = true;
    }
    // Waking Pause and HangSince first lets handlers stuck in a delay or hang return before the
    // server is stopped.
    m_hangCv.notify_all();
    m_impl->stop = true;
    m_impl->server->Stop();
    if (m_impl->handshakeThread.joinable()) {
        m_impl->handshakeThread.join();
    }
}

const std::string &BackendServer::CaFile() const {
    return m_certs->CaFile();
}

void BackendServer::Route(const std::string &path, RouteHandler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes[path] = std::move(handler);
}

void BackendServer::Answer(const std::string &path, const BackendResponse &response) {
    // The response is copied into the lambda, so every request to the path gets that same answer
    // until the route is replaced or removed.
    Route(path, [response](const BackendRequest &) { return response; });
}

void BackendServer::RemoveRoute(const std::string &path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes.erase(path);
}

void BackendServer::AnswerNext(const std::string &path, const BackendResponse &response, int times) {
    if (times <= 0) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Each entry pairs an answer with its remaining uses; later calls queue behind earlier ones
    // for the same path.
    m_overrides[path].emplace_back(response, times);
}

BackendResponse BackendServer::Dispatch(const BackendRequest &request) {
    RouteHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto next = m_overrides.find(request.strPath);
        // Overrides come before routes. After AnswerNext(p, A, 2) and AnswerNext(p, B), requests
        // to p get A, A, B and then the route's answer; an emptied vector stays in the map and is
        // skipped by the empty check.
        if (next != m_overrides.end() && !next->second.empty()) {
            const BackendResponse response = next->second.front().first;
            if (--next->second.front().second <= 0) {
                next->second.erase(next->second.begin());
            }
            return response;
        }
        const auto it = m_routes.find(request.strPath);
        if (it != m_routes.end()) {
            // The handler is copied and called after the lock is released, so handlers run
            // concurrently and can call Route or Requests without deadlocking on m_mutex.
            handler = it->second;
        }
    }
    if (!handler) {
        // Unknown paths get an HTML body, which a JSON parser rejects.
        return BackendResponse::Text("<html><body>404 Not Found</body></html>", 404);
    }
    return handler(request);
}

void BackendServer::Record(const BackendRequest &request) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
    }
    // The notify comes after unlocking, so woken WaitForRequests callers can take m_mutex at once.
    m_recorded.notify_all();
}

std::vector<BackendRequest> BackendServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<BackendRequest> BackendServer::RequestsFor(const std::string &path) const {
    std::vector<BackendRequest> result;
    std::lock_guard<std::mutex> lock(m_mutex);
    std::copy_if(m_requests.begin(), m_requests.end(), std::back_inserter(result),
                 [&path](const BackendRequest &request) { return request.strPath == path; });
    return result;
}

size_t BackendServer::CountFor(const std::string &path) const {
    return RequestsFor(path).size();
}

void BackendServer::ClearRequests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.clear();
}

bool BackendServer::WaitForRequests(size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts every request recorded since the last ClearRequests, not just new ones; returns false
    // when the timeout passes first.
    return m_recorded.wait_for(lock, timeout, [this, count] { return m_requests.size() >= count; });
}

void BackendServer::ReleaseHangs() {
    {
        std::lock_guard<std::mutex> lock(m_hangMutex);
        // Ends every hang that began under an older epoch; hangs that start later need another
        // release.
        ++m_nReleaseEpoch;
    }
    m_hangCv.notify_all();
}

uint64_t BackendServer::ReleaseEpoch() {
    std::lock_guard<std::mutex> lock(m_hangMutex);
    return m_nReleaseEpoch;
}

void BackendServer::Pause(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_hangMutex);
    // Returns at once if Stop already ran; otherwise waits the full time unless Stop wakes it.
    m_hangCv.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return m_bStopping; });
}

void BackendServer::HangSince(uint64_t epoch) {
    std::unique_lock<std::mutex> lock(m_hangMutex);
    // kMaxHangMs caps a hang at 60 s even with no release.
    m_hangCv.wait_for(lock, std::chrono::milliseconds(kMaxHangMs),
                      [&] { return m_bStopping || m_nReleaseEpoch != epoch; });
}

} // namespace yqbackend
