#include "LoopbackHttpServer.h"

#include <Poco/Exception.h>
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

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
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

// The connections being served, each with a descriptor of its socket, so
// that Stop can end them all.
class LiveConnections {
public:
    // False once Stop ended the others: a connection made after that ends at
    // once, since nobody would end it.
    bool Add(const void *connection, int socketFd) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_bEnded) {
            return false;
        }
        m_live.emplace(connection, socketFd);
        return true;
    }

    void Remove(const void *connection) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_live.erase(connection);
    }

    void EndAll() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bEnded = true;
        for (const auto &live : m_live) {
            ::shutdown(live.second, SHUT_RDWR);
        }
    }

private:
    std::mutex m_mutex;
    std::map<const void *, int> m_live;
    bool m_bEnded = false;
};

// POCO's HTTP connection, which Stop ends at its socket: shutting the socket
// down wakes the connection's own thread, which finds the end and closes the
// connection itself. POCO's own stop notification would shut a TLS session
// down on the stopping thread while the connection's thread may still be
// using it; a session's OpenSSL state is its connection thread's alone. The
// connection keeps a descriptor of its own to the socket until it is torn
// down, so the socket Stop shuts down is never one that POCO closed and the
// system handed out again.
class Connection : public Poco::Net::HTTPServerConnection {
public:
    Connection(const Poco::Net::StreamSocket &socket, const Poco::Net::HTTPServerParams::Ptr &params,
               const Poco::SharedPtr<Factory> &handlers, LiveConnections &live)
        : HTTPServerConnection(socket, params, handlers), m_live(live), m_socketFd(DuplicateDescriptor(socket)),
          m_bServed(m_socketFd >= 0 && m_live.Add(this, m_socketFd)) {}
    ~Connection() override {
        m_live.Remove(this);
        if (m_socketFd >= 0) {
            ::close(m_socketFd);
        }
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    void run() override {
        if (m_bServed) {
            HTTPServerConnection::run();
        }
    }

private:
    // The duplicate is taken through POCO's own fcntl wrapper rather than by
    // reading the descriptor here: the socket object is freed by whichever of
    // POCO's threads drops its last reference, counted in POCO's own code, and
    // a read of it from ours would look to ThreadSanitizer like a read racing
    // that free.
    static int DuplicateDescriptor(const Poco::Net::StreamSocket &socket) {
        try {
            return socket.impl()->fcntl(F_DUPFD_CLOEXEC, 0);
        } catch (const Poco::Exception &) {
            return -1;
        }
    }

    LiveConnections &m_live;
    const int m_socketFd;
    const bool m_bServed;
};

class ConnectionFactory : public Poco::Net::TCPServerConnectionFactory {
public:
    ConnectionFactory(Poco::Net::HTTPServerParams::Ptr params, Poco::SharedPtr<Factory> handlers, LiveConnections &live)
        : m_params(std::move(params)), m_handlers(std::move(handlers)), m_live(live) {}

    Poco::Net::TCPServerConnection *createConnection(const Poco::Net::StreamSocket &socket) override {
        return new Connection(socket, m_params, m_handlers, m_live);
    }

private:
    Poco::Net::HTTPServerParams::Ptr m_params;
    Poco::SharedPtr<Factory> m_handlers;
    LiveConnections &m_live;
};

Poco::Net::HTTPServerParams::Ptr Params(const LoopbackHttpServer::Options &options) {
    Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
    params->setMaxThreads(options.nThreads);
    params->setMaxQueued(options.nMaxQueued);
    params->setKeepAlive(true);
    params->setTimeout(Poco::Timespan(options.nTimeoutSeconds, 0));
    params->setKeepAliveTimeout(Poco::Timespan(options.nTimeoutSeconds, 0));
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
    explicit Listeners(const Options &options) : pool(2, options.nThreads) {}

    // Serves the socket's connections on the shared pool.
    void Listen(Listener &listener, const LoopbackHandler &handler, bool tls,
                const Poco::Net::HTTPServerParams::Ptr &params, const Poco::Net::ServerSocket &socket) {
        listener.handlers = new Factory(handler, tls);
        listener.server = std::make_unique<Poco::Net::TCPServer>(new ConnectionFactory(params, listener.handlers, live),
                                                                 pool, socket, params);
        listener.server->start();
    }

    // Ends every connection, then waits for the pool: a connection is torn
    // down at the end of its thread's run.
    void Stop() {
        for (Listener *listener : {&http, &https}) {
            if (listener->server) {
                listener->server->stop(); // no new connections
            }
        }
        live.EndAll();
        pool.joinAll();
    }

    Poco::ThreadPool pool;
    LiveConnections live;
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
