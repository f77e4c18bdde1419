#pragma once

#include "CosConfig.h"
#include "CosResult.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <string>

namespace qcloud_cos {

// One request on an object: the subresource query ("uploads",
// "partNumber=1&uploadId=U", already in signing order) and an optional body
// read from a stream, bodySize bytes.
struct CosHttpRequest {
    std::string strMethod;
    std::string strBucket;
    std::string strKey;
    std::string strQuery;
    std::string strContentType;
    std::istream *pBody = nullptr;
    uint64_t nBodySize = 0;
    std::function<void(uint64_t sent)> onSent; // after every chunk
};

struct CosHttpAnswer {
    int nStatus = 0;
    std::map<std::string, std::string> headers; // names in lower case
    std::string strBody;
};

// Addresses, signs and sends requests for one configuration, over libcurl:
// one verified connection per request, the body in large socket writes, and
// an endpoint's address used as given (a bucket's host pinned to it is never
// looked up).
class CosTransport {
public:
    explicit CosTransport(const CosConfig &config);

    // Fills the answer and returns the result: success for a 2xx status, the
    // S3 error fields otherwise, status 0 and the failure's text when no
    // answer came.
    CosResult Send(const CosHttpRequest &request, CosHttpAnswer &answer) const;

    static constexpr size_t kChunkSize = 64 * 1024;
    static constexpr size_t kMaxAnswerBody = 1024 * 1024;

private:
    // What a request is sent to: the URL names the host the certificate must
    // show; strConnectTo, when set, is the "host:port" the connection goes to
    // instead (curl's connect-to form, an IPv6 address in brackets).
    struct Target {
        std::string strUrl;
        std::string strHostHeader;
        std::string strConnectTo;
        std::string strPath;
        std::string strResource;
    };
    Target Address(const CosHttpRequest &request) const;
    void Exchange(const Target &target, const CosHttpRequest &request, CosHttpAnswer &answer) const;

    CosConfig m_config;
};

} // namespace qcloud_cos
