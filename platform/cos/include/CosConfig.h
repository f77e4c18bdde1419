#pragma once

#include <cstdint>
#include <string>

namespace qcloud_cos {

// What a storage client needs: the account and temporary credentials, and
// where the store is reached. Production addresses buckets as virtual hosts
// ("<bucket>.cos.<region>.<domain>"); an endpoint pins the connection to an
// address while the Host header keeps the bucket's name, and path style puts
// the bucket into the path and sends to the endpoint as given.
class CosConfig {
public:
    CosConfig() = default;
    CosConfig(uint64_t appId, const std::string &secretId, const std::string &secretKey, const std::string &region)
        : m_appId(appId), m_secretId(secretId), m_secretKey(secretKey), m_region(region) {}

    uint64_t GetAppId() const { return m_appId; }
    const std::string &GetAccessKey() const { return m_secretId; }
    const std::string &GetSecretKey() const { return m_secretKey; }
    const std::string &GetRegion() const { return m_region; }
    const std::string &GetTmpToken() const { return m_tmpToken; }
    void SetAppId(uint64_t appId) { m_appId = appId; }
    void SetAccessKey(const std::string &secretId) { m_secretId = secretId; }
    void SetSecretKey(const std::string &secretKey) { m_secretKey = secretKey; }
    void SetRegion(const std::string &region) { m_region = region; }
    void SetTmpToken(const std::string &token) { m_tmpToken = token; }

    // "scheme://host:port" to connect to; empty: https to the bucket's host.
    const std::string &GetEndpoint() const { return m_endpoint; }
    void SetEndpoint(const std::string &endpoint) { m_endpoint = endpoint; }
    bool IsPathStyle() const { return m_pathStyle; }
    void SetPathStyle(bool pathStyle) { m_pathStyle = pathStyle; }
    const std::string &GetDomain() const { return m_domain; }
    void SetDomain(const std::string &domain) { m_domain = domain; }
    // PEM file of the trusted authorities; empty: the system's.
    const std::string &GetCaFile() const { return m_caFile; }
    void SetCaFile(const std::string &caFile) { m_caFile = caFile; }
    int GetConnectTimeoutMs() const { return m_connectTimeoutMs; }
    void SetConnectTimeoutMs(int ms) { m_connectTimeoutMs = ms; }
    int GetReceiveTimeoutMs() const { return m_receiveTimeoutMs; }
    void SetReceiveTimeoutMs(int ms) { m_receiveTimeoutMs = ms; }

    static constexpr const char *kDefaultDomain = "myqcloud.com";

private:
    uint64_t m_appId = 0;
    std::string m_secretId;
    std::string m_secretKey;
    std::string m_region;
    std::string m_tmpToken;
    std::string m_endpoint;
    bool m_pathStyle = false;
    std::string m_domain = kDefaultDomain;
    std::string m_caFile;
    int m_connectTimeoutMs = 10000;
    int m_receiveTimeoutMs = 30000;
};

} // namespace qcloud_cos
