#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qcloud_cos {

// S3 signature version 2: HMAC-SHA1 over the method, the (empty) MD5 line,
// the content type, an empty date line (x-amz-date carries the time), the
// x-amz-* headers in order and the bucket's resource with its subresources.
class CosSigner {
public:
    // headers: every header of the request; only x-amz-* ones are signed.
    static std::string StringToSign(const std::string &method, const std::string &contentType,
                                    const std::vector<std::pair<std::string, std::string>> &headers,
                                    const std::string &resource);
    // "AWS <id>:<base64 signature>"
    static std::string Authorization(const std::string &secretId, const std::string &secretKey,
                                     const std::string &stringToSign);
    // Percent-encodes every byte but RFC 3986's unreserved ones and "/".
    static std::string EncodePath(const std::string &key);
};

} // namespace qcloud_cos
