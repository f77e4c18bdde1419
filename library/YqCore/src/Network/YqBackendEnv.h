#pragma once

#include "YqBackendHostTable.h"
#include "YqCoreExport.h"

#include <cstdint>
#include <string>

// Where the backend clients connect, from [Basic] of the application file.
// BackendEnv chooses the environment: "current" production, "test" test,
// anything else (also nothing) pre-production. Each host can be replaced by
// a key of its own (GatewayHost, ReportHost, H5Host, InteractiveHost), as
// can the QR-connect base (WeChatQrBase), the DNS resolver that pins hosts
// (DnsServer), the CA bundle (CaBundle, empty = the system's) and two
// timings that tests shorten (HostRefreshMs, HostLookupWaitMs).
// HttpMaxResponseMB bounds every answer the clients keep in memory. The H5
// hosts follow the front-end rule of YqUtils: "h5." + environment label +
// the production domain.
class YQCORE_API YqBackendEnv {
public:
    static YqBackendHosts HostsFor(const std::string &strEnv);
    // The environment of [Basic] BackendEnv with the host keys applied.
    static YqBackendHosts Load();
    static std::string WeChatQrBase();
    static std::string DnsServer();
    static std::string CaBundle();
    static int HostRefreshMs();
    static int HostLookupWaitMs();
    // The cap on an answer kept in memory, in bytes: [Basic]
    // HttpMaxResponseMB (MiB), kDefaultMaxResponseMB when absent or not
    // positive.
    static int64_t MaxResponseBytes();
    // Targets of the network detection: the platform's main web domain
    // (NetDetectWebHost, else the H5 host), the backend server
    // (NetDetectServerHost, else the gateway host), each "name" or
    // "name:port", and the bound of every check (NetDetectTimeoutMs).
    static std::string NetDetectWebHost();
    static std::string NetDetectServerHost();
    static int NetDetectTimeoutMs();

    static constexpr const char *kDefaultWeChatQrBase = "https://open.weixin.qq.com/connect/qrcode/";
    static constexpr const char *kDefaultDnsServer = "119.29.29.29";
    static constexpr int kDefaultHostRefreshMs = 60000;
    static constexpr int kDefaultHostLookupWaitMs = 10000;
    static constexpr int kDefaultNetDetectTimeoutMs = 5000;
    static constexpr int kDefaultMaxResponseMB = 32;
};
