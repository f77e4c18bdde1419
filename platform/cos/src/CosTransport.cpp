#include "CosTransport.h"

#include "CosLog.h"
#include "CosSigner.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/Net/HTTPSClientSession.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureStreamSocket.h>
#include <Poco/Timestamp.h>
#include <Poco/URI.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>
#include <vector>

namespace qcloud_cos {
namespace {

void InitSslOnce() {
    static std::once_flag once;
    std::call_once(once, [] { Poco::Net::initializeSSL(); });
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

std::string HostOnly(const std::string &hostHeader) {
    const size_t colon = hostHeader.rfind(':');
    return colon == std::string::npos ? hostHeader : hostHeader.substr(0, colon);
}

Poco::Timespan Millis(int ms) {
    return Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(ms) * 1000);
}

} // namespace

CosTransport::CosTransport(const CosConfig &config) : m_config(config) {
    InitSslOnce();
    // Peer and host verification stay on; an empty CA file means the system's.
    const std::string &ca = m_config.GetCaFile();
    try {
        m_context = new Poco::Net::Context(Poco::Net::Context::TLS_CLIENT_USE, "", "", ca,
                                           Poco::Net::Context::VERIFY_RELAXED, 9, ca.empty());
    } catch (const Poco::Exception &e) {
        m_contextError = e.displayText(); // reported by every TLS request
    }
}

CosTransport::Target CosTransport::Address(const CosHttpRequest &request) const {
    Target target;
    const std::string encodedKey = CosSigner::EncodePath(request.strKey);
    const std::string regional = "cos." + m_config.GetRegion() + "." + m_config.GetDomain();
    std::string endpointAuthority;
    if (!m_config.GetEndpoint().empty()) {
        const Poco::URI uri(m_config.GetEndpoint());
        target.strScheme = uri.getScheme();
        target.strConnectHost = uri.getHost();
        target.nPort = uri.getPort();
        endpointAuthority = uri.getAuthority();
    }
    if (m_config.IsPathStyle()) {
        target.strHostHeader = endpointAuthority.empty() ? regional : endpointAuthority;
        target.strPath = "/" + CosSigner::EncodePath(request.strBucket) + "/" + encodedKey;
    } else {
        target.strHostHeader = request.strBucket + "." + regional;
        target.strPath = "/" + encodedKey;
    }
    if (target.strScheme.empty()) {
        target.strScheme = "https";
        target.strConnectHost = target.strHostHeader;
        target.nPort = 443;
    }
    const std::string query = request.strQuery.empty() ? std::string() : "?" + request.strQuery;
    target.strResource = "/" + CosSigner::EncodePath(request.strBucket) + "/" + encodedKey + query;
    target.strPath += query;
    return target;
}

CosResult CosTransport::Send(const CosHttpRequest &request, CosHttpAnswer &answer) const {
    CosResult result;
    result.SetMethod(request.strMethod);
    Target target;
    try {
        target = Address(request);
        result.SetPath(target.strPath);
        Exchange(target, request, answer);
    } catch (const Poco::Exception &e) {
        result.SetErrorMsg(e.displayText());
    } catch (const std::exception &e) {
        result.SetErrorMsg(e.what());
    }
    result.SetHttpStatus(answer.nStatus);
    result.SetSucc(answer.nStatus >= 200 && answer.nStatus < 300);
    const auto header = [&answer](const char *name) {
        const auto it = answer.headers.find(name);
        return it == answer.headers.end() ? std::string() : it->second;
    };
    result.SetXCosRequestId(header("x-cos-request-id").empty() ? header("x-amz-request-id")
                                                               : header("x-cos-request-id"));
    result.SetXCosTraceId(header("x-cos-trace-id"));
    if (!result.IsSucc() && answer.nStatus != 0) {
        result.ParseErrorXml(answer.strBody);
    }
    CosLog("[cos] " + result.DebugString());
    return result;
}

void CosTransport::Exchange(const Target &target, const CosHttpRequest &request, CosHttpAnswer &answer) const {
    std::unique_ptr<Poco::Net::HTTPClientSession> session;
    if (target.strScheme == "https") {
        if (m_context.isNull()) {
            throw Poco::IOException("TLS set-up failed", m_contextError);
        }
        // Connect to the pinned address, verify the certificate against the
        // bucket's own host name.
        Poco::Net::SecureStreamSocket socket(m_context);
        socket.setPeerHostName(HostOnly(target.strHostHeader));
        session = std::make_unique<Poco::Net::HTTPSClientSession>(socket);
    } else if (target.strScheme == "http") {
        session = std::make_unique<Poco::Net::HTTPClientSession>();
    } else {
        throw Poco::InvalidArgumentException("unsupported scheme", target.strScheme);
    }
    session->setHost(target.strConnectHost);
    session->setPort(target.nPort);
    session->setKeepAlive(false);
    session->setTimeout(Millis(m_config.GetConnectTimeoutMs()), Millis(m_config.GetReceiveTimeoutMs()),
                        Millis(m_config.GetReceiveTimeoutMs()));

    Poco::Net::HTTPRequest http(request.strMethod, target.strPath, Poco::Net::HTTPMessage::HTTP_1_1);
    http.setHost(target.strHostHeader);
    std::vector<std::pair<std::string, std::string>> headers;
    headers.emplace_back("x-amz-date",
                         Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::HTTP_FORMAT));
    if (!m_config.GetTmpToken().empty()) {
        headers.emplace_back("x-amz-security-token", m_config.GetTmpToken());
    }
    for (const auto &header : headers) {
        http.set(header.first, header.second);
    }
    if (!request.strContentType.empty()) {
        http.setContentType(request.strContentType);
    }
    http.setContentLength64(static_cast<Poco::Int64>(request.nBodySize));
    const std::string stringToSign =
        CosSigner::StringToSign(request.strMethod, request.strContentType, headers, target.strResource);
    http.set("Authorization", CosSigner::Authorization(m_config.GetAccessKey(), m_config.GetSecretKey(), stringToSign));

    std::ostream &out = session->sendRequest(http);
    if (request.pBody != nullptr && request.nBodySize > 0) {
        std::vector<char> chunk(kChunkSize);
        uint64_t sent = 0;
        while (sent < request.nBodySize) {
            const size_t want = static_cast<size_t>(std::min<uint64_t>(chunk.size(), request.nBodySize - sent));
            request.pBody->read(chunk.data(), static_cast<std::streamsize>(want));
            const auto got = static_cast<size_t>(request.pBody->gcount());
            if (got == 0) {
                throw Poco::IOException("body ended early");
            }
            out.write(chunk.data(), static_cast<std::streamsize>(got));
            if (!out) {
                throw Poco::IOException("sending the body failed");
            }
            sent += got;
            if (request.onSent) {
                request.onSent(sent);
            }
        }
    }
    Poco::Net::HTTPResponse response;
    std::istream &in = session->receiveResponse(response);
    answer.nStatus = static_cast<int>(response.getStatus());
    for (const auto &header : response) {
        answer.headers[Lower(header.first)] = header.second;
    }
    std::vector<char> buffer(16 * 1024);
    while (in && answer.strBody.size() < kMaxAnswerBody) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        answer.strBody.append(buffer.data(), static_cast<size_t>(in.gcount()));
    }
}

} // namespace qcloud_cos
