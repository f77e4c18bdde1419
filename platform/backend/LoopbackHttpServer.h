#pragma once

// The HTTP core the loopback test servers share (the test backend, the object
// store): an HTTP and an HTTPS listener on a loopback address, each on its own
// ephemeral port, that read each request whole and hand it to the owner's one
// handler; the owner routes it and says what to answer. Handlers run on the
// server's threads, several at once.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace yqbackend {

struct LoopbackRequest {
    std::string strMethod;
    std::string strTarget;        // as sent: "/path?query", or a whole URL through a proxy
    std::string strHost;          // Host header
    std::string strServerAddress; // address the client connected to
    std::vector<std::pair<std::string, std::string>> headers;
    std::string strBody;
    bool bTls = false;
};

struct LoopbackAnswer {
    int nStatus = 200;
    std::string strContentType; // none when empty
    std::vector<std::pair<std::string, std::string>> headers;
    std::string strBody;
    bool bChunked = false; // no length announced: the body goes in chunks
    bool bClose = false;   // reset the connection without an answer
};

using LoopbackHandler = std::function<LoopbackAnswer(const LoopbackRequest &)>;

class LoopbackHttpServer {
public:
    struct Options {
        std::string strBindAddress = "127.0.0.1";
        bool bHttp = true;
        bool bHttps = true;
        std::string strKeyFile; // the HTTPS listener's key and certificate (PEM)
        std::string strCertFile;
        int nThreads = 16;
        int nMaxQueued = 64;
        int nTimeoutSeconds = 30; // an idle kept-alive connection is closed after it
    };

    // Listens at once.
    LoopbackHttpServer(const Options &options, LoopbackHandler handler);
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer &) = delete;
    LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

    // Ends every connection and returns once every connection thread is over.
    // Each connection's socket is shut down under it and the connection's own
    // thread closes it: the stopping thread never touches a TLS session.
    void Stop();

    uint16_t HttpPort() const { return m_nHttpPort; }
    uint16_t HttpsPort() const { return m_nHttpsPort; }

    // Splits a target at its first "?"; the query is "" when there is none.
    static std::pair<std::string, std::string> SplitTarget(const std::string &target);
    // A query's key/value pairs, decoded, in the order they stand.
    static std::vector<std::pair<std::string, std::string>> SplitQuery(const std::string &query);

private:
    class Listeners;

    LoopbackHandler m_handler;
    std::unique_ptr<Listeners> m_listeners;
    uint16_t m_nHttpPort = 0;
    uint16_t m_nHttpsPort = 0;
};

} // namespace yqbackend
