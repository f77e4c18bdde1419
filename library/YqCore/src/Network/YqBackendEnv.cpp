/*
 * Reads the backend connection settings from the [Basic] section of the application configuration.
 * Most getters fall back to a compiled default when the key is empty or, for numbers, not
 * positive; CaBundle returns the raw value as it is. Load starts from the host-table row for
 * BackendEnv and lets each per-host key replace one field. The network-detection targets call
 * Load, so they follow the same overrides.
 */
#include "YqBackendEnv.h"

#include "YqConfig.h"

namespace {

std::string Basic(const char *key) {
    return YqConfig::GetInstance()->GetStringValue(YqConfig::YqCONFIG_APP, "Basic", key);
}

std::string BasicOr(const char *key, const std::string &fallback) {
    const std::string value = Basic(key);
    // An empty value counts as absent, so a key set to "" cannot blank out a default.
    return value.empty() ? fallback : value;
}

int PositiveOr(const char *key, int fallback) {
    const int value = YqConfig::GetInstance()->GetIntValue(YqConfig::YqCONFIG_APP, "Basic", key);
    return value > 0 ? value : fallback;
}

} // namespace

YqBackendHosts YqBackendEnv::HostsFor(const std::string &strEnv) {
    return YqBackendHostTable::For(strEnv);
}

YqBackendHosts YqBackendEnv::Load() {
    YqBackendHosts hosts = HostsFor(Basic("BackendEnv"));
    hosts.strGateway = BasicOr("GatewayHost", hosts.strGateway);
    hosts.strReport = BasicOr("ReportHost", hosts.strReport);
    hosts.strH5 = BasicOr("H5Host", hosts.strH5);
    hosts.strInteractive = BasicOr("InteractiveHost", hosts.strInteractive);
    return hosts;
}

std::string YqBackendEnv::WeChatQrBase() {
    return BasicOr("WeChatQrBase", kDefaultWeChatQrBase);
}

std::string YqBackendEnv::DnsServer() {
    return BasicOr("DnsServer", kDefaultDnsServer);
}

std::string YqBackendEnv::CaBundle() {
    return Basic("CaBundle");
}

int YqBackendEnv::HostRefreshMs() {
    return PositiveOr("HostRefreshMs", kDefaultHostRefreshMs);
}

int YqBackendEnv::HostLookupWaitMs() {
    return PositiveOr("HostLookupWaitMs", kDefaultHostLookupWaitMs);
}

int64_t YqBackendEnv::MaxResponseBytes() {
    // The value is widened to 64 bits before multiplying, so a large MiB count cannot overflow
    // int: the default 32 becomes 32 * 1024 * 1024 = 33554432 bytes.
    return static_cast<int64_t>(PositiveOr("HttpMaxResponseMB", kDefaultMaxResponseMB)) * 1024 * 1024;
}

std::string YqBackendEnv::NetDetectWebHost() {
    return BasicOr("NetDetectWebHost", Load().strH5);
}

std::string YqBackendEnv::NetDetectServerHost() {
    return BasicOr("NetDetectServerHost", Load().strGateway);
}

int YqBackendEnv::NetDetectTimeoutMs() {
    return PositiveOr("NetDetectTimeoutMs", kDefaultNetDetectTimeoutMs);
}
