/*
 * Sends one signed S3 request per call over a fresh libcurl handle. Send asks Address for the URL,
 * Host header, signed resource and an optional connect-to override; Exchange then builds the x-amz
 * headers and the CosSigner signature, sets the curl options and drives the transfer through
 * callbacks: BodyReader feeds the body from the request's stream, AppendAnswer and AddHeader
 * collect the answer, and IdleWatch cancels a transfer that stops moving. Any exception thrown
 * during addressing or the exchange becomes an unsuccessful result with status 0 and the
 * exception's text; otherwise the status decides success and an error body is parsed. Every result
 * is logged through CosLog.
 */
#include "CosTransport.h"

#include "CosLog.h"
#include "CosSigner.h"

#include <Poco/DateTimeFormat.h>
#include <Poco/DateTimeFormatter.h>
#include <Poco/Exception.h>
#include <Poco/Timestamp.h>
#include <Poco/URI.h>

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

namespace qcloud_cos {
namespace {

// curl_global_init runs at most once per process, before the first easy handle, however many
// transports are built.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

// A curl string list that frees itself.
class CurlList {
public:
    CurlList() = default;
    ~CurlList() { curl_slist_free_all(m_list); }
    CurlList(const CurlList &) = delete;
    CurlList &operator=(const CurlList &) = delete;

    // curl_slist_append returns null and leaves the old list intact on failure, so the member is
    // replaced only on success and the destructor still frees everything appended.
    void Append(const std::string &line) {
        curl_slist *const list = curl_slist_append(m_list, line.c_str());
        if (list == nullptr) {
            throw std::bad_alloc();
        }
        m_list = list;
    }
    curl_slist *Get() const { return m_list; }

private:
    curl_slist *m_list = nullptr;
};

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Strips spaces, tabs and the CR/LF that end header lines; an all-blank value becomes empty.
std::string Trim(const std::string &text) {
    const size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) {
        return std::string();
    }
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

// The host of a Host header value: "[v6]" stays whole, a ":port" goes.
std::string HostOnly(const std::string &hostHeader) {
    // "[::1]:8443" gives "[::1]", "host:443" gives "host", and a value without a colon is returned
    // whole.
    if (!hostHeader.empty() && hostHeader[0] == '[') {
        return hostHeader.substr(0, hostHeader.find(']') + 1);
    }
    return hostHeader.substr(0, hostHeader.find(':'));
}

// Any host containing a colon is taken as IPv6 and bracketed, so "::1" becomes "[::1]", the form
// HostOnly returns and curl's connect-to needs.
std::string Bracketed(const std::string &host) {
    return host.find(':') == std::string::npos ? host : "[" + host + "]";
}

// The body, in chunks of at most kChunkSize: libcurl gathers each into one
// socket write and the caller hears of every chunk handed over.
struct BodyReader {
    // A reference: the request must outlive the transfer, which holds in Exchange.
    const CosHttpRequest &request;
    uint64_t nSent = 0;
    bool bEndedEarly = false;

    // Hands curl the smallest of its buffer, kChunkSize and what is left of the declared size, so
    // no more than nBodySize bytes go out even if the stream holds more. For 150000 bytes and a
    // buffer of at least 64 KiB the calls give 65536, 65536, 18928, then 0 to end the body. A
    // stream that runs dry before the declared size aborts the transfer and sets bEndedEarly.
    static size_t Read(char *out, size_t size, size_t count, void *self) {
        auto *const reader = static_cast<BodyReader *>(self);
        const CosHttpRequest &request = reader->request;
        // Without a stream the body is empty and ends at once.
        if (request.pBody == nullptr) {
            return 0;
        }
        const uint64_t left = request.nBodySize - reader->nSent;
        const size_t want = static_cast<size_t>(std::min<uint64_t>({size * count, CosTransport::kChunkSize, left}));
        if (want == 0) {
            return 0;
        }
        request.pBody->read(out, static_cast<std::streamsize>(want));
        const auto got = static_cast<size_t>(request.pBody->gcount());
        if (got == 0) {
            reader->bEndedEarly = true;
            return CURL_READFUNC_ABORT;
        }
        reader->nSent += got;
        if (request.onSent) {
            // onSent gets the running total, not the size of this chunk.
            request.onSent(reader->nSent);
        }
        return got;
    }
};

// Fails a request on which no byte has moved either way for the receive
// time-out (the handshake, a stalled send, an answer that does not come).
struct IdleWatch {
    std::chrono::milliseconds limit;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    curl_off_t nMoved = 0;
    bool bExpired = false;

    // libcurl calls this repeatedly during the transfer even when nothing moves; any change in
    // bytes down plus bytes up restarts the clock. With a 5000 ms limit, a total that stays at
    // 1000 bytes for over 5 s returns non-zero, which makes curl abort, and bExpired lets Exchange
    // report a timeout. A limit of 0 turns the check off.
    static int OnProgress(void *self, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
        auto *const watch = static_cast<IdleWatch *>(self);
        const auto now = std::chrono::steady_clock::now();
        if (down + up != watch->nMoved) {
            watch->nMoved = down + up;
            watch->last = now;
        } else if (watch->limit.count() > 0 && now - watch->last > watch->limit) {
            watch->bExpired = true;
            return 1;
        }
        return 0;
    }
};

// Keeps at most kMaxAnswerBody bytes: with 1048000 held and a 2000-byte chunk only 576 are
// appended. Returning the full count matters, as a smaller value makes curl fail the transfer.
size_t AppendAnswer(char *data, size_t size, size_t count, void *out) {
    auto *const body = static_cast<std::string *>(out);
    const size_t bytes = size * count;
    // Past the bound the rest is read and dropped, so the answer still ends.
    if (body->size() < CosTransport::kMaxAnswerBody) {
        body->append(data, std::min(bytes, CosTransport::kMaxAnswerBody - body->size()));
    }
    return bytes;
}

// Called once per header line, including status lines and the blank line that ends a block, which
// has no colon and is skipped. Names are lower-cased and values trimmed; a repeated header keeps
// its last value. Returning the line's size tells curl it was consumed.
size_t AddHeader(char *data, size_t size, size_t count, void *out) {
    auto *const headers = static_cast<std::map<std::string, std::string> *>(out);
    const std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        headers->clear(); // a new status line: an interim answer's headers go
        return line.size();
    }
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
        (*headers)[Lower(Trim(line.substr(0, colon)))] = Trim(line.substr(colon + 1));
    }
    return line.size();
}

// A refused option throws, so no request is sent with only part of its setup; Send reports the
// libcurl text.
template <typename Value> void SetOption(CURL *curl, CURLoption option, Value value) {
    const CURLcode code = curl_easy_setopt(curl, option, value);
    if (code != CURLE_OK) {
        throw std::runtime_error(std::string("libcurl option refused: ") + curl_easy_strerror(code));
    }
}

} // namespace

CosTransport::CosTransport(const CosConfig &config) : m_config(config) {
    InitCurlOnce();
}

CosTransport::Target CosTransport::Address(const CosHttpRequest &request) const {
    Target target;
    const std::string encodedKey = CosSigner::EncodePath(request.strKey);
    const std::string regional = "cos." + m_config.GetRegion() + "." + m_config.GetDomain();
    std::string scheme = "https";
    std::string connectHost;
    uint16_t port = 443;
    std::string endpointAuthority;
    if (!m_config.GetEndpoint().empty()) {
        const Poco::URI uri(m_config.GetEndpoint());
        scheme = uri.getScheme();
        connectHost = uri.getHost();
        port = uri.getPort();
        endpointAuthority = uri.getAuthority();
    }
    // An endpoint with any other scheme, or none, throws here; Send turns it into a failed result.
    if (scheme != "https" && scheme != "http") {
        throw Poco::InvalidArgumentException("unsupported scheme", scheme);
    }
    if (m_config.IsPathStyle()) {
        target.strHostHeader = endpointAuthority.empty() ? regional : endpointAuthority;
        target.strPath = "/" + CosSigner::EncodePath(request.strBucket) + "/" + encodedKey;
    } else {
        target.strHostHeader = request.strBucket + "." + regional;
        target.strPath = "/" + encodedKey;
    }
    const std::string query = request.strQuery.empty() ? std::string() : "?" + request.strQuery;
    target.strResource = "/" + CosSigner::EncodePath(request.strBucket) + "/" + encodedKey + query;
    target.strPath += query;
    // The URL carries the name the certificate is checked against; an
    // endpoint only moves where the connection goes.
    const std::string urlHost = HostOnly(target.strHostHeader);
    target.strUrl = scheme + "://" + urlHost + ":" + std::to_string(port) + target.strPath;
    if (!connectHost.empty() && Bracketed(connectHost) != urlHost) {
        target.strConnectTo = Bracketed(connectHost) + ":" + std::to_string(port);
    }
    return target;
}

// Address runs inside the try, so a bad endpoint also ends as a failed result rather than an
// exception. The status is read after the try: Exchange sets 0 on any curl failure, and an
// exception before the transfer leaves the answer's own value, 0 for a fresh CosHttpAnswer as each
// CosAPI call passes.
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
    // The x-cos request id is preferred; x-amz-request-id is used when it is missing.
    result.SetXCosRequestId(header("x-cos-request-id").empty() ? header("x-amz-request-id")
                                                               : header("x-cos-request-id"));
    result.SetXCosTraceId(header("x-cos-trace-id"));
    // An error body is parsed only when a server answered with a non-2xx status.
    if (!result.IsSucc() && answer.nStatus != 0) {
        result.ParseErrorXml(answer.strBody);
    }
    CosLog("[cos] " + result.DebugString());
    return result;
}

void CosTransport::Exchange(const Target &target, const CosHttpRequest &request, CosHttpAnswer &answer) const {
    const CurlHandle curl(curl_easy_init());
    if (!curl) {
        throw std::runtime_error("libcurl did not start");
    }
    std::vector<std::pair<std::string, std::string>> amz;
    // The time travels in x-amz-date, which is signed, because the Date line of the string to sign
    // stays empty.
    amz.emplace_back("x-amz-date",
                     Poco::DateTimeFormatter::format(Poco::Timestamp(), Poco::DateTimeFormat::HTTP_FORMAT));
    if (!m_config.GetTmpToken().empty()) {
        amz.emplace_back("x-amz-security-token", m_config.GetTmpToken());
    }
    const std::string stringToSign =
        CosSigner::StringToSign(request.strMethod, request.strContentType, amz, target.strResource);

    // Only the headers this client always sent: libcurl's own Accept and
    // Expect are left out, and no content type is made up for a bare POST.
    CurlList headers;
    headers.Append("Host: " + target.strHostHeader);
    for (const auto &header : amz) {
        headers.Append(header.first + ": " + header.second);
    }
    // A bare "Content-Type:" makes curl send no such header, matching the empty type that was
    // signed.
    headers.Append(request.strContentType.empty() ? std::string("Content-Type:")
                                                  : "Content-Type: " + request.strContentType);
    headers.Append("Authorization: " +
                   CosSigner::Authorization(m_config.GetAccessKey(), m_config.GetSecretKey(), stringToSign));
    // Together with FORBID_REUSE below, each request gets a connection of its own.
    headers.Append("Connection: Close");
    headers.Append("Accept:");
    headers.Append("Expect:");
    CurlList connectTo;
    if (!target.strConnectTo.empty()) {
        // In curl's connect-to form "host:port:target", an empty host and port match every URL, so
        // "::" prefixes the target.
        connectTo.Append("::" + target.strConnectTo);
    }

    BodyReader body{request};
    IdleWatch idle{std::chrono::milliseconds(m_config.GetReceiveTimeoutMs())};
    // The buffer sits on this frame, which lasts until curl_easy_perform returns and the message
    // is read.
    char error[CURL_ERROR_SIZE] = "";
    CURL *const handle = curl.get();
    SetOption(handle, CURLOPT_ERRORBUFFER, error);
    SetOption(handle, CURLOPT_URL, target.strUrl.c_str());
    // Only http and https are allowed as protocols for this transfer.
    SetOption(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    SetOption(handle, CURLOPT_PROXY, ""); // never through a proxy from the environment
    // No signals are used for timeouts, which several threads sending at once need.
    SetOption(handle, CURLOPT_NOSIGNAL, 1L);
    SetOption(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    SetOption(handle, CURLOPT_FORBID_REUSE, 1L);
    if (connectTo.Get() != nullptr) {
        SetOption(handle, CURLOPT_CONNECT_TO, connectTo.Get());
    }
    if (!m_config.GetCaFile().empty()) {
        SetOption(handle, CURLOPT_CAINFO, m_config.GetCaFile().c_str());
    }
    SetOption(handle, CURLOPT_HTTPHEADER, headers.Get());
    // Every method goes as an upload so that each request states its length,
    // zero included; the method's name is the request's own.
    SetOption(handle, CURLOPT_UPLOAD, 1L);
    if (request.strMethod != "PUT") {
        SetOption(handle, CURLOPT_CUSTOMREQUEST, request.strMethod.c_str());
    }
    // Without a stream the declared length is 0 whatever nBodySize holds, matching BodyReader,
    // which sends nothing then.
    const uint64_t size = request.pBody != nullptr ? request.nBodySize : 0;
    SetOption(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    SetOption(handle, CURLOPT_READFUNCTION, &BodyReader::Read);
    SetOption(handle, CURLOPT_READDATA, &body);
    SetOption(handle, CURLOPT_WRITEFUNCTION, &AppendAnswer);
    SetOption(handle, CURLOPT_WRITEDATA, &answer.strBody);
    SetOption(handle, CURLOPT_HEADERFUNCTION, &AddHeader);
    SetOption(handle, CURLOPT_HEADERDATA, &answer.headers);
    // Only the connection has a fixed time-out; once connected, IdleWatch applies the receive
    // limit to silence alone.
    SetOption(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(m_config.GetConnectTimeoutMs()));
    // Progress must be switched on for the IdleWatch callback to be called.
    SetOption(handle, CURLOPT_NOPROGRESS, 0L);
    SetOption(handle, CURLOPT_XFERINFOFUNCTION, &IdleWatch::OnProgress);
    SetOption(handle, CURLOPT_XFERINFODATA, &idle);

    const CURLcode code = curl_easy_perform(handle);
    // Status and partial headers are dropped so Send reports status 0. Causes are checked in this
    // order: idle timeout, short body, then curl's own message, or the generic text for the code
    // when the buffer is empty.
    if (code != CURLE_OK) {
        answer.nStatus = 0;
        answer.headers.clear();
        if (idle.bExpired) {
            throw std::runtime_error("Timeout: nothing sent or received for " +
                                     std::to_string(m_config.GetReceiveTimeoutMs()) + " ms");
        }
        if (body.bEndedEarly) {
            throw std::runtime_error("body ended early");
        }
        throw std::runtime_error(error[0] != '\0' ? error : curl_easy_strerror(code));
    }
    long status = 0;
    // The status of the last answer curl read, after any interim ones.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    answer.nStatus = static_cast<int>(status);
}

} // namespace qcloud_cos
