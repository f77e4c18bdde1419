#pragma once

// Shared set-up of the backend client tests: a Qt application object, a
// private configuration folder whose [Basic] keys point every host, the
// resolver and the CA bundle at the local test backend, and an event pump.

#include "BackendServer.h"
#include "FakeDnsServer.h"
#include "TempDir.h"
#include "TestShutdown.h"
#include "YqConfig.h"
#include "YqNetwork.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace yqtest {

inline QCoreApplication *EnsureApp() {
    static int argc = 1;
    static char name[] = "yqtest";
    static char *argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        static QCoreApplication app(argc, argv);
    }
    // The program's shut-down of the request layer, as a client does it at
    // exit (a lookup still in flight would keep the program from ending).
    static const bool shutDownAtEnd = [] {
        AtEndOfTests([] { YqNetwork::ShutDownInstance(); });
        return true;
    }();
    (void)shutDownAtEnd;
    return QCoreApplication::instance();
}

// Runs the calling thread's Qt events until the condition holds or the time is up.
inline bool PumpUntil(const std::function<bool()> &condition, int timeoutMs = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline void PumpFor(int ms) {
    PumpUntil([] { return false; }, ms);
}

// The configuration of one test: every host on the test backend.
class NetworkTestEnv {
public:
    explicit NetworkTestEnv(yqbackend::BackendServer &server) : m_server(server) {
        EnsureApp();
        YqConfig::GetInstance()->Init();
        Set("BackendEnv", "current");
        PointHostsAt(server, "gw.yq.localhost");
        Set("CaBundle", server.CaFile());
        Set("DnsServer", m_dns.IsRunning() ? m_dns.Address() : std::string("127.0.53.254"));
    }
    ~NetworkTestEnv() { YqConfig::GetInstance()->Release(); }

    void Set(const char *key, const std::string &value) {
        YqConfig::GetInstance()->SetString(YqConfig::YqCONFIG_APP, "Basic", key, value.c_str());
    }
    void SetInt(const char *key, int value) {
        YqConfig::GetInstance()->SetInt(YqConfig::YqCONFIG_APP, "Basic", key, value);
    }
    // Gateway on the given name; report, interactive and QR bases beside it,
    // the H5 host over plain HTTP.
    void PointHostsAt(yqbackend::BackendServer &server, const std::string &gatewayName) {
        Set("GatewayHost", server.HttpsHost(gatewayName));
        Set("ReportHost", server.HttpsHost("report.yq.localhost"));
        Set("InteractiveHost", server.HttpsHost("interact.yq.localhost"));
        Set("H5Host", server.HttpHost("h5.yq.localhost"));
        Set("WeChatQrBase", "https://" + server.HttpsHost("qr.yq.localhost") + "/connect/qrcode/");
    }

    yqbackend::FakeDnsServer &Dns() { return m_dns; }

private:
    ScopedConfigHome m_home;
    yqbackend::BackendServer &m_server;
    yqbackend::FakeDnsServer m_dns;
};

} // namespace yqtest
