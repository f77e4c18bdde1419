/*
 * Signing helpers used by both the client transport and the test store, so both sides build the
 * same string to sign and the same Authorization value.
 */
#include "CosSigner.h"

#include <Poco/Base64Encoder.h>
#include <Poco/HMACEngine.h>
#include <Poco/SHA1Engine.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace qcloud_cos {

// Header names are lower-cased, only those beginning with x-amz- are kept, and they are sorted by
// name. For PUT, type text/plain and header X-Amz-Date: D the text is
// "PUT\n\ntext/plain\n\nx-amz-date:D\n" followed by the resource.
std::string CosSigner::StringToSign(const std::string &method, const std::string &contentType,
                                    const std::vector<std::pair<std::string, std::string>> &headers,
                                    const std::string &resource) {
    std::vector<std::pair<std::string, std::string>> amz;
    for (const auto &header : headers) {
        std::string name = header.first;
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        if (name.rfind("x-amz-", 0) == 0) {
            amz.emplace_back(name, header.second);
        }
    }
    std::sort(amz.begin(), amz.end());
    std::string text = method + "\n\n" + contentType + "\n\n";
    for (const auto &header : amz) {
        text += header.first + ":" + header.second + "\n";
    }
    return text + resource;
}

std::string CosSigner::Authorization(const std::string &secretId, const std::string &secretKey,
                                     const std::string &stringToSign) {
    // The secret key is the HMAC key; the secret id appears only in the returned header value.
    Poco::HMACEngine<Poco::SHA1Engine> hmac(secretKey);
    hmac.update(stringToSign);
    const Poco::DigestEngine::Digest &digest = hmac.digest();
    std::ostringstream out;
    {
        Poco::Base64Encoder encoder(out);
        // Line length 0 keeps the base64 on one line, since a line break would split the header.
        encoder.rdbuf()->setLineLength(0);
        encoder.write(reinterpret_cast<const char *>(digest.data()), static_cast<std::streamsize>(digest.size()));
        // close writes the final padding before the stream is read.
        encoder.close();
    }
    return "AWS " + secretId + ":" + out.str();
}

std::string CosSigner::EncodePath(const std::string &key) {
    static const char *hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(key.size());
    for (const unsigned char c : key) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // Every other byte becomes %XX in upper-case hex: a space gives %20 and byte 0xC3
            // gives %C3.
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
    }
    return out;
}

} // namespace qcloud_cos
