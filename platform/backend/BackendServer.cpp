#include "BackendServer.h"

#include "BackendCerts.h"

#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServer.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/StreamCopier.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>

#include <algorithm>
#include <atomic>
#include <cctype>

namespace yqbackend {
namespace {

bool SameText(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::vector<std::pair<std::string, std::string>> SplitQuery(const std::string &query) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t pos = 0;
    while (pos <= query.size() && !query.empty()) {
        size_t end = query.find('&', pos);
        if (end == std::string::npos) {
            end = query.size();
        }
        const std::string pair = query.substr(pos, end - pos);
        const size_t eq = pair.find('=');
        std::string key;
        std::string value;
        Poco::URI::decode(pair.substr(0, eq), key);
        if (eq != std::string::npos) {
            Poco::URI::decode(pair.substr(eq + 1), value);
        }
        pairs.emplace_back(key, value);
        pos = end + 1;
    }
    return pairs;
}

void InitSslOnce() {
    static std::once_flag once;
    std::call_once(once, [] { Poco::Net::initializeSSL(); });
}

class Handler : public Poco::Net::HTTPRequestHandler {
public:
    Handler(BackendServer &server, bool tls) : m_server(server), m_tls(tls) {}

    void handleRequest(Poco::Net::HTTPServerRequest &request, Poco::Net::HTTPServerResponse &response) override {
        BackendRequest req;
        req.strMethod = request.getMethod();
        std::string uri = request.getURI();
        if (uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0) {
            req.bProxied = true;
            const size_t slash = uri.find('/', uri.find("//") + 2);
            uri = slash == std::string::npos ? "/" : uri.substr(slash);
        }
        const size_t q = uri.find('?');
        req.strPath = uri.substr(0, q);
        req.strQuery = q == std::string::npos ? std::string() : uri.substr(q + 1);
        Poco::StreamCopier::copyToString(request.stream(), req.strBody);
        for (const auto &header : request) {
            req.headers.emplace_back(header.first, header.second);
        }
        req.strServerAddress = request.serverAddress().host().toString();
        req.bTls = m_tls;
        req.received = std::chrono::steady_clock::now();
        m_server.Record(req);

        const BackendResponse answer = m_server.Dispatch(req);
        if (answer.nDelayMs > 0) {
            m_server.Pause(answer.nDelayMs, false);
        }
        if (answer.bHang) {
            m_server.Pause(BackendServer::kMaxHangMs, true);
        }
        if (answer.bCloseWithoutAnswer) {
            Poco::Net::StreamSocket &socket = static_cast<Poco::Net::HTTPServerRequestImpl &>(request).socket();
            socket.setLinger(true, 0); // reset, not an orderly close
            socket.close();
            return;
        }
        response.setStatusAndReason(static_cast<Poco::Net::HTTPResponse::HTTPStatus>(answer.nStatus));
        response.setContentType(answer.strContentType);
        for (const auto &header : answer.headers) {
            response.set(header.first, header.second);
        }
        if (answer.bChunked) {
            response.setChunkedTransferEncoding(true);
        } else {
            response.setContentLength(static_cast<std::streamsize>(answer.strBody.size()));
        }
        std::ostream &out = response.send();
        out.write(answer.strBody.data(), static_cast<std::streamsize>(answer.strBody.size()));
    }

private:
    BackendServer &m_server;
    bool m_tls;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    Factory(BackendServer &server, bool tls) : m_server(server), m_tls(tls) {}
    Poco::Net::HTTPRequestHandler *createRequestHandler(const Poco::Net::HTTPServerRequest &) override {
        return new Handler(m_server, m_tls);
    }

private:
    BackendServer &m_server;
    bool m_tls;
};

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
    for (const auto &pair : SplitQuery(strQuery)) {
        if (pair.first == key) {
            return pair.second;
        }
    }
    return std::string();
}

std::vector<std::string> BackendRequest::QueryKeys() const {
    std::vector<std::string> keys;
    for (const auto &pair : SplitQuery(strQuery)) {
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
    Poco::ThreadPool pool;
    std::unique_ptr<Poco::Net::HTTPServer> http;
    std::unique_ptr<Poco::Net::HTTPServer> https;
    std::unique_ptr<Poco::Net::ServerSocket> handshakeSocket;
    std::thread handshakeThread;
    std::atomic<bool> stop{false};

    explicit Impl(int threads) : pool(2, threads) {}

    static Poco::Net::HTTPServerParams::Ptr Params(int threads) {
        Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
        params->setMaxThreads(threads);
        params->setMaxQueued(256);
        params->setKeepAlive(true);
        params->setTimeout(Poco::Timespan(10, 0));
        return params;
    }

    // Accepts a connection, reads the client's first handshake message and drops it.
    void RunHandshakeClose() {
        while (!stop) {
            try {
                if (!handshakeSocket->poll(Poco::Timespan(0, 50000), Poco::Net::Socket::SELECT_READ)) {
                    continue;
                }
                Poco::Net::StreamSocket client = handshakeSocket->acceptConnection();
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

BackendServer::BackendServer(const Options &options)
    : m_options(options), m_certs(std::make_unique<BackendCerts>(options.extraCertNames)),
      m_impl(std::make_unique<Impl>(options.nThreads)) {
    InitSslOnce();
    const Poco::Net::SocketAddress any(m_options.strBindAddress, 0);
    if (m_options.bHttp) {
        Poco::Net::ServerSocket socket(any);
        m_nHttpPort = socket.address().port();
        m_impl->http = std::make_unique<Poco::Net::HTTPServer>(new Factory(*this, false), m_impl->pool, socket,
                                                               Impl::Params(m_options.nThreads));
        m_impl->http->start();
    }
    if (m_options.bHttps) {
        Poco::Net::Context::Ptr context =
            new Poco::Net::Context(Poco::Net::Context::SERVER_USE, m_certs->KeyFile(), m_certs->CertFile(), "",
                                   Poco::Net::Context::VERIFY_NONE);
        Poco::Net::SecureServerSocket socket(any, 64, context);
        m_nHttpsPort = socket.address().port();
        m_impl->https = std::make_unique<Poco::Net::HTTPServer>(new Factory(*this, true), m_impl->pool, socket,
                                                                Impl::Params(m_options.nThreads));
        m_impl->https->start();
    }
    if (m_options.bHandshakeClose) {
        m_impl->handshakeSocket = std::make_unique<Poco::Net::ServerSocket>(any);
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
        if (m_bStopping) {
            return;
        }
        m_bStopping = true;
    }
    m_hangCv.notify_all();
    m_impl->stop = true;
    if (m_impl->http) {
        m_impl->http->stopAll(true);
    }
    if (m_impl->https) {
        m_impl->https->stopAll(true);
    }
    if (m_impl->handshakeThread.joinable()) {
        m_impl->handshakeThread.join();
    }
    m_impl->pool.joinAll();
}

const std::string &BackendServer::CaFile() const {
    return m_certs->CaFile();
}

void BackendServer::Route(const std::string &path, RouteHandler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes[path] = std::move(handler);
}

void BackendServer::Answer(const std::string &path, const BackendResponse &response) {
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
    m_overrides[path].emplace_back(response, times);
}

BackendResponse BackendServer::Dispatch(const BackendRequest &request) {
    RouteHandler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto next = m_overrides.find(request.strPath);
        if (next != m_overrides.end() && !next->second.empty()) {
            const BackendResponse response = next->second.front().first;
            if (--next->second.front().second <= 0) {
                next->second.erase(next->second.begin());
            }
            return response;
        }
        const auto it = m_routes.find(request.strPath);
        if (it != m_routes.end()) {
            handler = it->second;
        }
    }
    if (!handler) {
        return BackendResponse::Text("<html><body>404 Not Found</body></html>", 404);
    }
    return handler(request);
}

void BackendServer::Record(const BackendRequest &request) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
    }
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
    return m_recorded.wait_for(lock, timeout, [this, count] { return m_requests.size() >= count; });
}

void BackendServer::ReleaseHangs() {
    {
        std::lock_guard<std::mutex> lock(m_hangMutex);
        ++m_nReleaseEpoch;
    }
    m_hangCv.notify_all();
}

void BackendServer::Pause(int milliseconds, bool untilReleased) {
    std::unique_lock<std::mutex> lock(m_hangMutex);
    const uint64_t epoch = m_nReleaseEpoch;
    m_hangCv.wait_for(lock, std::chrono::milliseconds(milliseconds),
                      [&] { return m_bStopping || (untilReleased && m_nReleaseEpoch != epoch); });
}

} // namespace yqbackend
