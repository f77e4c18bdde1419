// A client's last moments with a host lookup or a request in flight. It asks
// the request layer for a request whose host lookup goes to a resolver that
// never answers (a UDP socket of this program that nobody reads), and, for
// "request", whose host is a loopback port that takes the connection and
// never answers. It waits until the question (or the connection) has
// arrived, shuts down the way the first argument says and returns from main.
// YqNetworkExit_test starts it and checks that it ends cleanly.
//
//     YqNetworkExitChild network|application|none [lookup|request]
//
// Exit codes: 0 ended normally, 77 no loopback port 53 to bind (needs root),
// 3 the lookup or the connection never arrived, 2 bad arguments, 4 the
// request was still running after the shut-down (its callback had not run).
#include "YqApplication.h"
#include "YqConfig.h"
#include "YqNetwork.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// A bound UDP socket on 127.0.53.x port 53 that is never read.
int BindSilentResolver(std::string &address) {
    for (int i = 200; i < 250; ++i) {
        const std::string candidate = "127.0.53." + std::to_string(i);
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            return -1;
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(53);
        inet_pton(AF_INET, candidate.c_str(), &addr.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0) {
            address = candidate;
            return fd;
        }
        close(fd);
        if (errno == EACCES || errno == EPERM) {
            return -1;
        }
    }
    return -1;
}

bool QuestionArrived(int fd) {
    pollfd pfd{fd, POLLIN, 0};
    return poll(&pfd, 1, 0) > 0;
}

// A listening loopback TCP socket whose connections are never accepted nor
// answered; port out.
int ListenSilently(int &port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0 || listen(fd, 4) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 && argc != 3) {
        return 2;
    }
    const std::string mode = argv[1];
    const std::string inFlight = argc == 3 ? argv[2] : "lookup";
    if ((mode != "network" && mode != "application" && mode != "none") ||
        (inFlight != "lookup" && inFlight != "request")) {
        return 2;
    }
    // One short try of the resolver: the pool thread's lookup then ends soon
    // after the program's main returns, and what is left is whether Qt can
    // hand its answer over.
    setenv("RES_OPTIONS", "timeout:1 attempts:1", 1);
    std::string resolver;
    const int silent = BindSilentResolver(resolver);
    if (silent < 0) {
        std::fprintf(stderr, "no loopback port 53: %s\n", std::strerror(errno));
        return 77;
    }
    int hangingPort = 0;
    const int hanging = inFlight == "request" ? ListenSilently(hangingPort) : -1;
    if (inFlight == "request" && hanging < 0) {
        std::fprintf(stderr, "no loopback listener: %s\n", std::strerror(errno));
        return 3;
    }
    QCoreApplication app(argc, argv);
    YqConfig *config = YqConfig::GetInstance();
    config->Init();
    const auto set = [config](const char *key, const std::string &value) {
        config->SetString(YqConfig::YqCONFIG_APP, "Basic", key, value.c_str());
    };
    set("BackendEnv", "current");
    // "lookup": nothing answers the request itself; "request": it hangs.
    set("GatewayHost", inFlight == "request" ? "127.0.0.1:" + std::to_string(hangingPort) : "exit.yq.localhost:9");
    set("DnsServer", resolver);
    config->SetInt(YqConfig::YqCONFIG_APP, "Basic", "HostLookupWaitMs", 100);

    YqNetwork *network = YqSingleton<YqNetwork>::GetInstance();
    network->Init();
    YqHttpRequestParams params;
    params.strPath = "yq.exit/1.0.0";
    // Far longer than the program lives: only the shut-down ends it in time.
    params.nTimeout = 60;
    static std::atomic<bool> called{false};
    network->RequestAsync(params, [](int, const std::string &) { called = true; });

    // The pool thread hands the lookup to this thread's event loop.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    const int awaited = hanging >= 0 ? hanging : silent;
    while (!QuestionArrived(awaited) && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!QuestionArrived(awaited)) {
        std::fprintf(stderr, "the %s never arrived\n", inFlight.c_str());
        return 3;
    }
    if (mode == "network") {
        YqNetwork::ShutDownInstance();
    } else if (mode == "application") {
        YqApplication application;
        application.StopMonitor();
    }
    // A request still running now would go on while the statics are destroyed.
    const bool ended = mode == "none" || called;
    close(silent);
    if (hanging >= 0) {
        close(hanging);
    }
    config->Release();
    if (!ended) {
        std::fprintf(stderr, "the request was still running after the shut-down\n");
        return 4;
    }
    std::fprintf(stderr, "main returns\n");
    return 0;
}
