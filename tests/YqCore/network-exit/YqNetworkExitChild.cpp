// A client's last moments with a host lookup in flight. It asks the request
// layer for a request whose host lookup goes to a resolver that never
// answers (a UDP socket of this program that nobody reads), waits until the
// question has reached that resolver, shuts down the way the argument says
// and returns from main. YqNetworkExit_test starts it and checks that it ends.
//
//     YqNetworkExitChild network|application|none
//
// Exit codes: 0 ended normally, 77 no loopback port 53 to bind (needs root),
// 3 the lookup never reached the resolver, 2 bad arguments.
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

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        return 2;
    }
    const std::string mode = argv[1];
    if (mode != "network" && mode != "application" && mode != "none") {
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
    QCoreApplication app(argc, argv);
    YqConfig *config = YqConfig::GetInstance();
    config->Init();
    const auto set = [config](const char *key, const std::string &value) {
        config->SetString(YqConfig::YqCONFIG_APP, "Basic", key, value.c_str());
    };
    set("BackendEnv", "current");
    set("GatewayHost", "exit.yq.localhost:9"); // nothing answers the request itself
    set("DnsServer", resolver);
    config->SetInt(YqConfig::YqCONFIG_APP, "Basic", "HostLookupWaitMs", 100);

    YqNetwork *network = YqSingleton<YqNetwork>::GetInstance();
    network->Init();
    YqHttpRequestParams params;
    params.strPath = "yq.exit/1.0.0";
    params.nTimeout = 2;
    network->RequestAsync(params, [](int, const std::string &) {});

    // The pool thread hands the lookup to this thread's event loop.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!QuestionArrived(silent) && std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!QuestionArrived(silent)) {
        std::fprintf(stderr, "the lookup never reached %s\n", resolver.c_str());
        return 3;
    }
    if (mode == "network") {
        YqNetwork::ShutDownInstance();
    } else if (mode == "application") {
        YqApplication application;
        application.StopMonitor();
    }
    close(silent);
    config->Release();
    std::fprintf(stderr, "main returns\n");
    return 0;
}
