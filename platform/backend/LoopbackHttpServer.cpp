#include "LoopbackHttpServer.h"

#include <Poco/Delegate.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPRequestHandler.h>
#include <Poco/Net/HTTPRequestHandlerFactory.h>
#include <Poco/Net/HTTPServerConnection.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerRequestImpl.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <Poco/Net/StreamSocket.h>
#include <Poco/Net/TCPServer.h>
#include <Poco/Net/TCPServerConnection.h>
#include <Poco/Net/TCPServerConnectionFactory.h>
#include <Poco/StreamCopier.h>
#include <Poco/ThreadPool.h>
#include <Poco/URI.h>

#include <mutex>
#include <shared_mutex>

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

    // Tells every connection to end: POCO shuts their sockets down. `told`
    // runs last in the same notification.
    void TellStop(const std::function<void()> &told) {
        m_told = told;
        if (m_told) {
            serverStopped += Poco::delegate(this, &Factory::OnTold);
        }
        const bool abortCurrent = true;
        serverStopped(this, abortCurrent);
        if (m_told) {
            serverStopped -= Poco::delegate(this, &Factory::OnTold);
        }
    }

private:
    void OnTold(const bool &) { m_told(); }

    const LoopbackHandler &m_handler;
    bool m_tls;
    std::function<void()> m_told;
};

// POCO's stop notification holds a reference to every connection's delegate
// while it calls them; a connection torn down meanwhile left the delegate's
// destruction to the stopping thread, ordered only by a count inside POCO
// that ThreadSanitizer cannot see. So connections are made and torn down
// holding the gate shared, and Stop tells them to end holding it alone.
struct StopGate {
    std::shared_mutex mutex;
    // Connections made after Stop told the others end at once: nobody would
    // tell them, and Stop would wait out their keep-alive time.
    bool bTold = false;
    std::function<void(bool)> teardown;
};

// POCO's HTTP connection, torn down through the gate.
class Connection : public Poco::Net::TCPServerConnection {
public:
    Connection(const Poco::Net::StreamSocket &socket, std::unique_ptr<Poco::Net::HTTPServerConnection> http,
               StopGate &gate)
        : TCPServerConnection(socket), m_http(std::move(http)), m_gate(gate) {}
    ~Connection() override {
        std::shared_lock<std::shared_mutex> lock(m_gate.mutex, std::try_to_lock);
        const bool held = !lock.owns_lock();
        if (held) {
            Report(true);
            lock.lock();
        }
        m_http.reset();
        if (!held) {
            Report(false);
        }
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void run() override {
        if (m_http) {
            m_http->run();
        }
    }

private:
    void Report(bool held) const {
        if (m_gate.teardown) {
            m_gate.teardown(held);
        }
    }

    std::unique_ptr<Poco::Net::HTTPServerConnection> m_http;
    StopGate &m_gate;
};

class ConnectionFactory : public Poco::Net::TCPServerConnectionFactory {
public:
    ConnectionFactory(Poco::Net::HTTPServerParams::Ptr params, Poco::SharedPtr<Factory> handlers, StopGate &gate)
        : m_params(std::move(params)), m_handlers(std::move(handlers)), m_gate(gate) {}

    Poco::Net::TCPServerConnection *createConnection(const Poco::Net::StreamSocket &socket) override {
        std::shared_lock<std::shared_mutex> lock(m_gate.mutex);
        std::unique_ptr<Poco::Net::HTTPServerConnection> http;
        if (!m_gate.bTold) {
            http = std::make_unique<Poco::Net::HTTPServerConnection>(socket, m_params, m_handlers);
        }
        return new Connection(socket, std::move(http), m_gate);
    }

private:
    Poco::Net::HTTPServerParams::Ptr m_params;
    Poco::SharedPtr<Factory> m_handlers;
    StopGate &m_gate;
};

Poco::Net::HTTPServerParams::Ptr Params(const LoopbackHttpServer::Options &options) {
    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(options.nThreads);
    params->setMaxQueued(options.nMaxQueued);
    params->setKeepAlive(true);
    params->setTimeout(Poco::Timespan(options.nTimeoutSeconds, 0));
    return params;
}

// One listening socket's server and the handler factory its connections share.
struct Listener {
    Poco::SharedPtr<Factory> handlers;
    std::unique_ptr<Poco::Net::TCPServer> server;
};

} // namespace

class LoopbackHttpServer::Listeners {
public:
    explicit Listeners(const Options &options) : pool(2, options.nThreads), told(options.told) {
        gate.teardown = options.teardown;
    }

    // Serves the socket's connections on the shared pool.
    void Listen(Listener &listener, const LoopbackHandler &handler, bool tls,
                const Poco::Net::HTTPServerParams::Ptr &params, const Poco::Net::ServerSocket &socket) {
        listener.handlers = new Factory(handler, tls);
        listener.server = std::make_unique<Poco::Net::TCPServer>(new ConnectionFactory(params, listener.handlers, gate),
                                                                 pool, socket, params);
        listener.server->start();
    }

    // Tells every connection to end while none can be torn down, then waits
    // for the pool: a connection is torn down at the end of its thread's run.
    void Stop() {
        for (Listener *listener : {&http, &https}) {
            if (listener->server) {
                listener->server->stop(); // no new connections
            }
        }
        {
            std::unique_lock<std::shared_mutex> telling(gate.mutex);
            gate.bTold = true;
            for (Listener *listener : {&http, &https}) {
                if (listener->handlers) {
                    listener->handlers->TellStop(told);
                }
            }
        }
        pool.joinAll();
    }

    Poco::ThreadPool pool;
    const std::function<void()> told;
    StopGate gate;
    Listener http;
    Listener https;
    bool bStopped = false;
};

LoopbackHttpServer::LoopbackHttpServer(const Options &options, LoopbackHandler handler)
    : m_handler(std::move(handler)), m_listeners(std::make_unique<Listeners>(options)) {
    InitSslOnce();
    const Poco::Net::SocketAddress any(options.strBindAddress, 0);
    if (options.bHttp) {
        Poco::Net::ServerSocket socket(any);
        m_nHttpPort = socket.address().port();
        m_listeners->Listen(m_listeners->http, m_handler, false, Params(options), socket);
    }
    if (options.bHttps) {
        Poco::Net::Context::Ptr context =
            new Poco::Net::Context(Poco::Net::Context::SERVER_USE, options.strKeyFile, options.strCertFile, "",
                                   Poco::Net::Context::VERIFY_NONE);
        Poco::Net::SecureServerSocket socket(any, 64, context);
        m_nHttpsPort = socket.address().port();
        m_listeners->Listen(m_listeners->https, m_handler, true, Params(options), socket);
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
    m_listeners->Stop();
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
