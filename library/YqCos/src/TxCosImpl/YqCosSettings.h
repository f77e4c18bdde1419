#pragma once

#include <string>

// Where the object store is reached, from [Basic] of the application file:
// CosEndpoint ("scheme://host:port" to connect to, the bucket's host name
// kept in the Host header and the certificate check; empty: the bucket's
// own host over https), CosPathStyle (1: the bucket in the path, requests to
// the endpoint as given), CosDomain (the store's domain after
// "<bucket>.cos.<region>."), the shared CaBundle (empty: the system's), and
// CosReceiveTimeoutMs (how long a request may go without a byte either way;
// 0: the client's own time-out), which tests shorten.
struct YqCosSettings {
    std::string strEndpoint;
    bool bPathStyle = false;
    std::string strDomain;
    std::string strCaBundle;
    int nReceiveTimeoutMs = 0;

    static YqCosSettings Load();

    static constexpr const char *kDefaultDomain = "myqcloud.com";
};
