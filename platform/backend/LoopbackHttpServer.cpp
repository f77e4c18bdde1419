#include "LoopbackHttpServer.h"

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

#include <mutex>

namespace yqbackend {
namespace {

void InitSslOnce() {
    static std::once_flag once;
    std::call_once(once, [] { Poco::Net::initializeSSL(); });
}

LoopbackRequest ReadRequest(Poco::Net::HTTPServerRequest &request, bool tls) {
    LoopbackRequest req;
    req.strMethod = request.getMethod();
    req.strTarget = request.getURI();
    req.strHost = request.getHost();
    req.strServerAddress = request.serverAddress().host().toString();
    for (const auto &header : request) {
        req.headers.emplace_back(header.first, header.second);
    }
    Poco::StreamCopier::copyToString(request.stream(), req.strBody);
    req.bTls = tls;
    return req;
}

void SendAnswer(const LoopbackAnswer &answer, Poco::Net::HTTPServerRequest &request,
                Poco::Net::HTTPServerResponse &response) {
    if (answer.bClose) {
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

class Handler : public Poco::Net::HTTPRequestHandler {
public:
    Handler(const LoopbackHandler &handler, bool tls) : m_handler(handler), m_tls(tls) {}

    void handleRequest(Poco::Net::HTTPServerRequest &request, Poco::Net::HTTPServerResponse &response) override {
        SendAnswer(m_handler(ReadRequest(request, m_tls)), request, response);
    }

private:
    const LoopbackHandler &m_handler;
    bool m_tls;
};

class Factory : public Poco::Net::HTTPRequestHandlerFactory {
public:
    Factory(const LoopbackHandler &handler, bool tls) : m_handler(handler), m_tls(tls) {}
    Poco::Net::HTTPRequestHandler *createRequestHandler(const Poco::Net::HTTPServerRequest &) override {
        return new Handler(m_handler, m_tls);
    }

private:
    const LoopbackHandler &m_handler;
    bool m_tls;
};

Poco::Net::HTTPServerParams::Ptr Params(const LoopbackHttpServer::Options &options) {
    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(options.nThreads);
    params->setMaxQueued(options.nMaxQueued);
    params->setKeepAlive(true);
    params->setTimeout(Poco::Timespan(options.nTimeoutSeconds, 0));
    return params;
}

} // namespace

class LoopbackHttpServer::Listeners {
public:
    explicit Listeners(int threads) : pool(2, threads) {}

    Poco::ThreadPool pool;
    std::unique_ptr<Poco::Net::HTTPServer> http;
    std::unique_ptr<Poco::Net::HTTPServer> https;
    bool bStopped = false;
};

LoopbackHttpServer::LoopbackHttpServer(const Options &options, LoopbackHandler handler)
    : m_handler(std::move(handler)), m_listeners(std::make_unique<Listeners>(options.nThreads)) {
    InitSslOnce();
    const Poco::Net::SocketAddress any(options.strBindAddress, 0);
    if (options.bHttp) {
        Poco::Net::ServerSocket socket(any);
        m_nHttpPort = socket.address().port();
        m_listeners->http = std::make_unique<Poco::Net::HTTPServer>(new Factory(m_handler, false), m_listeners->pool,
                                                                    socket, Params(options));
        m_listeners->http->start();
    }
    if (options.bHttps) {
        Poco::Net::Context::Ptr context =
            new Poco::Net::Context(Poco::Net::Context::SERVER_USE, options.strKeyFile, options.strCertFile, "",
                                   Poco::Net::Context::VERIFY_NONE);
        Poco::Net::SecureServerSocket socket(any, 64, context);
        m_nHttpsPort = socket.address().port();
        m_listeners->https = std::make_unique<Poco::Net::HTTPServer>(new Factory(m_handler, true), m_listeners->pool,
                                                                     socket, Params(options));
        m_listeners->https->start();
    }
}

LoopbackHttpServer::~LoopbackHttpServer() {
    Stop();
}

void LoopbackHttpServer::Stop() {
    if (m_listeners->bStopped) {
        return;
    }
    m_listeners->bStopped = true;
    if (m_listeners->http) {
        m_listeners->http->stopAll(true);
    }
    if (m_listeners->https) {
        m_listeners->https->stopAll(true);
    }
    m_listeners->pool.joinAll();
}

std::pair<std::string, std::string> LoopbackHttpServer::SplitTarget(const std::string &target) {
    const size_t q = target.find('?');
    return {target.substr(0, q), q == std::string::npos ? std::string() : target.substr(q + 1)};
}

std::vector<std::pair<std::string, std::string>> LoopbackHttpServer::SplitQuery(const std::string &query) {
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

} // namespace yqbackend
