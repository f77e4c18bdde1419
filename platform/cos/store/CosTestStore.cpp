/*
 * Runs an in-process S3-like store for tests on a loopback HTTP and HTTPS server, with a
 * certificate for the regional wildcard host. Serve copies each request into an Exchange; Handle
 * classifies it as a CosOp, counts it, and applies any fault set for that op and occurrence (a
 * delay, a dropped connection, an error status or a replacement part ETag); otherwise Operate
 * checks the signature with the same CosSigner the client uses and applies the put or multipart
 * step to the in-memory objects and uploads. Objects, uploads, the request log, counters, faults,
 * hooks and the part gate are guarded by m_mutex, and m_changed wakes the gate, fault delays and
 * WaitHeld when state changes or the store stops. Tests read back objects, keys, open uploads and
 * the logged requests to check what the client sent.
 */
#include "CosTestStore.h"

#include "BackendCerts.h"
#include "CosSigner.h"
#include "LoopbackHttpServer.h"

#include <Poco/DigestEngine.h>
#include <Poco/MD5Engine.h>
#include <Poco/String.h>
#include <Poco/URI.h>

#include <algorithm>
#include <thread>
#include <tuple>

namespace costest {

struct CosTestStore::Exchange {
    CosStoreRequest request;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string strBucket;
    std::string strBody;
    // Changed only by Error or by Abort's 204; a successful Put, Initiate, Part or Complete
    // answers 200.
    int nStatus = 200;
    std::vector<std::pair<std::string, std::string>> answerHeaders;
    std::string strAnswer;
    // Set by a close fault: the connection is dropped and no answer is sent.
    bool bClose = false;
    std::string strPartEtag; // answered for a part in place of its bytes' ETag
};

namespace {

// Hex MD5 in quotes; the client sends this exact text back in its completion list, where it is
// compared verbatim.
std::string Md5Etag(const std::string &bytes) {
    Poco::MD5Engine md5;
    md5.update(bytes);
    return "\"" + Poco::DigestEngine::digestToHex(md5.digest()) + "\"";
}

// Searches from `from` and on success moves it to the closing tag, so repeated calls walk the body
// in order. For "<PartNumber>1</PartNumber><ETag>e</ETag><PartNumber>2</PartNumber>" the calls
// give "1", then "e", then "2". On a miss `from` is left as is.
std::string XmlText(const std::string &body, const std::string &tag, size_t &from) {
    const std::string open = "<" + tag + ">";
    const size_t begin = body.find(open, from);
    if (begin == std::string::npos) {
        return std::string();
    }
    const size_t start = begin + open.size();
    const size_t end = body.find("</" + tag + ">", start);
    if (end == std::string::npos) {
        return std::string();
    }
    from = end;
    return body.substr(start, end - start);
}

// &amp; is replaced last, so "&amp;quot;" becomes "&quot;" and not a quote character.
std::string Unescape(std::string text) {
    const std::pair<const char *, const char *> entities[] = {
        {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}};
    for (const auto &entity : entities) {
        size_t pos = 0;
        while ((pos = text.find(entity.first, pos)) != std::string::npos) {
            text.replace(pos, std::string(entity.first).size(), entity.second);
            pos += 1;
        }
    }
    return text;
}

// Names compare without regard to case; the first match wins and a missing header gives an empty
// string.
std::string HeaderOf(const std::vector<std::pair<std::string, std::string>> &headers, const std::string &name) {
    for (const auto &header : headers) {
        if (Poco::icompare(header.first, name) == 0) {
            return header.second;
        }
    }
    return std::string();
}

// The last of a repeated key counts.
std::map<std::string, std::string> QueryPairs(const std::string &query) {
    std::map<std::string, std::string> pairs;
    for (auto &pair : yqbackend::LoopbackHttpServer::SplitQuery(query)) {
        pairs[pair.first] = std::move(pair.second);
    }
    return pairs;
}

// Sets the status and an S3 error body; its RequestId repeats the x-amz-request-id header Handle
// added first, so the client's parsed id matches the header.
void Error(CosTestStore::Exchange &exchange, int status, const std::string &code, const std::string &message) {
    exchange.nStatus = status;
    exchange.strAnswer = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" +
                         message + "</Message><Resource>/" + exchange.strBucket + "/" + exchange.request.strKey +
                         "</Resource><RequestId>" + HeaderOf(exchange.answerHeaders, "x-amz-request-id") +
                         "</RequestId></Error>";
}

// Reads a request into an exchange, handles it and gives the answer.
yqbackend::LoopbackAnswer Serve(CosTestStore &store, const yqbackend::LoopbackRequest &request) {
    CosTestStore::Exchange exchange;
    exchange.request.strMethod = request.strMethod;
    std::tie(exchange.request.strPath, exchange.request.strQuery) =
        yqbackend::LoopbackHttpServer::SplitTarget(request.strTarget);
    exchange.request.strHost = request.strHost;
    exchange.request.bTls = request.bTls;
    exchange.headers = request.headers;
    exchange.strBody = request.strBody;
    // The size is that of the bytes actually received.
    exchange.request.nBodySize = exchange.strBody.size();
    store.Handle(exchange);
    yqbackend::LoopbackAnswer answer;
    answer.bClose = exchange.bClose;
    answer.nStatus = exchange.nStatus;
    answer.headers = exchange.answerHeaders;
    // A content type is given only when there is a body to describe.
    answer.strContentType = exchange.strAnswer.empty() ? std::string() : "application/xml";
    answer.strBody = exchange.strAnswer;
    return answer;
}

} // namespace

// The store's listeners, in the loopback server core.
class CosTestStore::Servers {
public:
    std::unique_ptr<yqbackend::LoopbackHttpServer> server;
};

CosTestStore::CosTestStore() : CosTestStore(Options()) {}

// The certificate covers "*.cos.<region>.<domain>", the virtual-host names. The server's handler
// calls back into this store, and the ports are read once the server has been made.
CosTestStore::CosTestStore(const Options &options)
    : m_options(options), m_certs(std::make_unique<yqbackend::BackendCerts>(
                              std::vector<std::string>{"*.cos." + options.strRegion + "." + options.strDomain})),
      m_servers(std::make_unique<Servers>()) {
    yqbackend::LoopbackHttpServer::Options serverOptions;
    serverOptions.strKeyFile = m_certs->KeyFile();
    serverOptions.strCertFile = m_certs->CertFile();
    serverOptions.nThreads = 16;
    serverOptions.nMaxQueued = 64;
    serverOptions.nTimeoutSeconds = 30;
    m_servers->server = std::make_unique<yqbackend::LoopbackHttpServer>(
        serverOptions, [this](const yqbackend::LoopbackRequest &request) { return Serve(*this, request); });
    m_nHttpPort = m_servers->server->HttpPort();
    m_nHttpsPort = m_servers->server->HttpsPort();
}

// Stopping is flagged and waiters woken first, so a request held at the part gate or in a fault
// delay is released before the server is stopped.
CosTestStore::~CosTestStore() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStopping = true;
    }
    m_changed.notify_all();
    m_servers->server->Stop();
}

// Bucket b, region r, domain d give "b.cos.r.d".
std::string CosTestStore::VirtualHost() const {
    return m_options.strBucket + ".cos." + m_options.strRegion + "." + m_options.strDomain;
}

const std::string &CosTestStore::CaFile() const {
    return m_certs->CaFile();
}

// Later requests are checked against these values; an empty token means a request must carry no
// token header, since a missing header reads as empty.
void CosTestStore::SetCredentials(const std::string &secretId, const std::string &secretKey, const std::string &token) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_options.strSecretId = secretId;
    m_options.strSecretKey = secretKey;
    m_options.strToken = token;
}

// A copy of the stored bytes, or nothing for an unknown key.
std::optional<std::string> CosTestStore::Object(const std::string &key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_objects.find(key);
    if (it == m_objects.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<std::string> CosTestStore::Keys() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::string> keys;
    for (const auto &object : m_objects) {
        keys.push_back(object.first);
    }
    return keys;
}

size_t CosTestStore::OpenUploads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_uploads.size();
}

std::vector<CosStoreRequest> CosTestStore::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

size_t CosTestStore::Count(CosOp op) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<size_t>(std::count_if(m_requests.begin(), m_requests.end(),
                                             [op](const CosStoreRequest &request) { return request.op == op; }));
}

// Counters restart, so per-occurrence faults count from 1 again; faults and hooks are kept.
void CosTestStore::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_objects.clear();
    m_uploads.clear();
    m_requests.clear();
    m_counts.clear();
}

// nth is the 1-based occurrence of op since construction or Clear; 0 matches each occurrence
// without an entry of its own. A second call with the same op and nth replaces the fault.
void CosTestStore::SetFault(CosOp op, int nth, const CosFault &fault) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults[{op, nth}] = fault;
}

void CosTestStore::ClearFaults() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

// The hook runs outside the lock at the start of each request of that op, before any fault or
// operation, so it may call the store's own locking methods.
void CosTestStore::SetHook(CosOp op, std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_hooks[op] = std::move(hook);
}

// Arms the gate for one part number and resets its flags; part number 0 leaves it disarmed, as
// WaitAtGate passes everything then.
void CosTestStore::HoldPart(uint64_t partNumber) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nHeldPart = partNumber;
    m_bHeld = false;
    m_bGateOpen = false;
}

// True once a request for the armed part has reached the gate, false if the time-out passes first.
bool CosTestStore::WaitHeld(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, timeout, [this] { return m_bHeld; });
}

void CosTestStore::OpenGate() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bGateOpen = true;
    }
    m_changed.notify_all();
}

// Only the armed part number stops here. It sets m_bHeld and wakes WaitHeld, then waits for
// OpenGate, shutdown or kMaxHoldMs, whichever comes first. The gate disarms after one hold, so a
// retry of the same part goes through.
void CosTestStore::WaitAtGate(uint64_t partNumber) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_nHeldPart == 0 || partNumber != m_nHeldPart) {
        return;
    }
    m_bHeld = true;
    m_changed.notify_all();
    m_changed.wait_for(lock, std::chrono::milliseconds(kMaxHoldMs), [this] { return m_bGateOpen || m_bStopping; });
    m_nHeldPart = 0;
}

// Caller holds m_mutex. A fault for the exact occurrence wins over the catch-all 0: with faults at
// (Part, 2) and (Part, 0), the second part request gets the first and every other part request the
// second.
std::optional<CosFault> CosTestStore::FaultFor(CosOp op, int nth) const {
    for (const int key : {nth, 0}) {
        const auto it = m_faults.find({op, key});
        if (it != m_faults.end()) {
            return it->second;
        }
    }
    return std::nullopt;
}

// Checks run in order: the "AWS id:sig" form, the id between "AWS " and the first colon, the
// token, then the signature; the first failure's code is returned.
bool CosTestStore::Authorised(const Exchange &exchange, std::string &code) const {
    const CosStoreRequest &request = exchange.request;
    const std::string authorization = HeaderOf(exchange.headers, "Authorization");
    const std::string token = HeaderOf(exchange.headers, "x-amz-security-token");
    if (authorization.rfind("AWS ", 0) != 0 || authorization.find(':') == std::string::npos) {
        code = "AccessDenied";
        return false;
    }
    const std::string accessKey = authorization.substr(4, authorization.find(':') - 4);
    if (accessKey != m_options.strSecretId) {
        code = "InvalidAccessKeyId";
        return false;
    }
    if (token != m_options.strToken) {
        code = "InvalidToken";
        return false;
    }
    // The resource as signed: bucket and encoded key, then the subresources.
    std::string resource = request.bVirtualHost ? "/" + exchange.strBucket + request.strPath : request.strPath;
    std::vector<std::string> subresources;
    for (const auto &pair : QueryPairs(request.strQuery)) {
        // Only these keys count as subresources; other query parameters are not signed. A key
        // without a value, such as "uploads", appears bare.
        if (pair.first == "uploads" || pair.first == "uploadId" || pair.first == "partNumber") {
            subresources.push_back(pair.second.empty() ? pair.first : pair.first + "=" + pair.second);
        }
    }
    // Sorting makes "partNumber=1&uploadId=U" whatever order the query arrived in.
    std::sort(subresources.begin(), subresources.end());
    for (size_t i = 0; i < subresources.size(); ++i) {
        resource += (i == 0 ? "?" : "&") + subresources[i];
    }
    // Recomputed from the received headers, so x-amz-date, the token and Content-Type must arrive
    // exactly as signed.
    const std::string expected = qcloud_cos::CosSigner::Authorization(
        m_options.strSecretId, m_options.strSecretKey,
        qcloud_cos::CosSigner::StringToSign(request.strMethod, HeaderOf(exchange.headers, "Content-Type"),
                                            exchange.headers, resource));
    if (expected != authorization) {
        code = "SignatureDoesNotMatch";
        return false;
    }
    return true;
}

void CosTestStore::Handle(Exchange &exchange) {
    CosStoreRequest &request = exchange.request;
    const std::string suffix = ".cos." + m_options.strRegion + "." + m_options.strDomain;
    std::string host = request.strHost;
    // The port is cut at the last colon: "b.cos.r.d:8443" gives "b.cos.r.d".
    host = host.substr(0, host.rfind(':') == std::string::npos ? host.size() : host.rfind(':'));
    std::string path;
    // The decoded path gives bucket and key; Authorised keeps the encoded path for the signature.
    Poco::URI::decode(request.strPath, path);
    // A host ending in the regional suffix, with a name before it, is virtual-host style:
    // "b.cos.r.d" gives bucket b and the path minus its slash as key. Otherwise "/b/dir/k" gives
    // bucket b and key "dir/k", and "/b" an empty key.
    if (host.size() > suffix.size() && host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0) {
        request.bVirtualHost = true;
        exchange.strBucket = host.substr(0, host.size() - suffix.size());
        request.strKey = path.empty() ? std::string() : path.substr(1);
    } else {
        const size_t slash = path.find('/', 1);
        exchange.strBucket = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        request.strKey = slash == std::string::npos ? std::string() : path.substr(slash + 1);
    }
    const auto query = QueryPairs(request.strQuery);
    const bool hasUploadId = query.count("uploadId") != 0;
    if (hasUploadId) {
        request.strUploadId = query.at("uploadId");
    }
    if (query.count("partNumber") != 0) {
        request.nPartNumber = std::strtoull(query.at("partNumber").c_str(), nullptr, 10);
    }
    // PUT with no query is a put, and PUT with an upload id and a part number above 0 is a part;
    // any combination not matched here keeps the op it started with.
    if (request.strMethod == "PUT" && query.empty()) {
        request.op = CosOp::Put;
    } else if (request.strMethod == "POST" && query.count("uploads") != 0) {
        request.op = CosOp::Initiate;
    } else if (request.strMethod == "PUT" && hasUploadId && request.nPartNumber > 0) {
        request.op = CosOp::Part;
    } else if (request.strMethod == "POST" && hasUploadId) {
        request.op = CosOp::Complete;
    } else if (request.strMethod == "DELETE" && hasUploadId) {
        request.op = CosOp::Abort;
    }

    std::optional<CosFault> fault;
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_hooks.find(request.op);
        if (it != m_hooks.end()) {
            hook = it->second;
        }
        // The same counter numbers upload ids, so every request id and upload id differs for the
        // store's life.
        const std::string id = std::to_string(m_nNextId++);
        exchange.answerHeaders.emplace_back("x-amz-request-id", "store-request-" + id);
        exchange.answerHeaders.emplace_back("x-cos-trace-id", "store-trace-" + id);
        // The count rises before the lookup, so the first request of an op is occurrence 1;
        // refused requests count too.
        fault = FaultFor(request.op, ++m_counts[request.op]);
    }
    // Run without the lock so the hook can use the store's own methods.
    if (hook) {
        hook();
    }
    // The delay ends early only when the store is stopping.
    if (fault && fault->nDelayMs > 0) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::milliseconds(fault->nDelayMs), [this] { return m_bStopping; });
    }
    if (fault) {
        exchange.strPartEtag = fault->strEtag;
    }
    // A close wins over a status, and a status skips the operation, so nothing is stored for a
    // failed request.
    if (fault && fault->bClose) {
        exchange.bClose = true;
    } else if (fault && fault->nStatus != 0) {
        Error(exchange, fault->nStatus, "InternalError", "We encountered an internal error. Please try again.");
    } else {
        Operate(exchange);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Dropped connections are logged with status 0, as the client reports them.
    request.nStatus = exchange.bClose ? 0 : exchange.nStatus;
    m_requests.push_back(request);
    m_changed.notify_all();
}

// Checks run in order: signature (403), bucket (404), op and key (405); a part may then wait at
// the gate before the store changes.
void CosTestStore::Operate(Exchange &exchange) {
    CosStoreRequest &request = exchange.request;
    std::string code;
    bool authorised = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        authorised = Authorised(exchange, code);
    }
    if (!authorised) {
        Error(exchange, 403, code, "The request was refused.");
        return;
    }
    if (exchange.strBucket != m_options.strBucket) {
        Error(exchange, 404, "NoSuchBucket", "The specified bucket does not exist.");
        return;
    }
    if (request.op == CosOp::Other || request.strKey.empty()) {
        Error(exchange, 405, "MethodNotAllowed", "The specified method is not allowed against this resource.");
        return;
    }
    if (request.op == CosOp::Part) {
        // Called before the lock below is taken, because WaitAtGate locks m_mutex and waits on
        // m_changed itself.
        WaitAtGate(request.nPartNumber);
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto upload = m_uploads.find(request.strUploadId);
    // The upload must also belong to this key; an id started for another key answers NoSuchUpload.
    const bool uploadKnown = upload != m_uploads.end() && upload->second.strKey == request.strKey;
    switch (request.op) {
    case CosOp::Put:
        // A put replaces any object already stored under the key.
        m_objects[request.strKey] = exchange.strBody;
        exchange.answerHeaders.emplace_back("ETag", Md5Etag(exchange.strBody));
        return;
    case CosOp::Initiate: {
        const std::string id = "upload-" + std::to_string(m_nNextId++);
        m_uploads[id].strKey = request.strKey;
        exchange.strAnswer = "<InitiateMultipartUploadResult><Bucket>" + exchange.strBucket + "</Bucket><Key>" +
                             request.strKey + "</Key><UploadId>" + id + "</UploadId></InitiateMultipartUploadResult>";
        return;
    }
    case CosOp::Part: {
        if (!uploadKnown) {
            Error(exchange, 404, "NoSuchUpload", "The specified upload does not exist.");
            return;
        }
        const std::string etag = Md5Etag(exchange.strBody);
        // A re-sent part replaces the stored bytes. The stored ETag is always the real MD5, so a
        // completion that lists a fault's replacement ETag fails with InvalidPart.
        upload->second.parts[request.nPartNumber] = {exchange.strBody, etag};
        exchange.answerHeaders.emplace_back("ETag", exchange.strPartEtag.empty() ? etag : exchange.strPartEtag);
        return;
    }
    case CosOp::Complete: {
        if (!uploadKnown) {
            Error(exchange, 404, "NoSuchUpload", "The specified upload does not exist.");
            return;
        }
        std::string object;
        uint64_t last = 0;
        size_t from = 0;
        size_t count = 0;
        while (true) {
            const std::string number = XmlText(exchange.strBody, "PartNumber", from);
            if (number.empty()) {
                break;
            }
            const std::string etag = Unescape(XmlText(exchange.strBody, "ETag", from));
            const uint64_t n = std::strtoull(number.c_str(), nullptr, 10);
            const auto part = upload->second.parts.find(n);
            // Existence is checked before order, so a missing part is reported as InvalidPart even
            // when the list is also out of order.
            if (part == upload->second.parts.end() || part->second.second != etag) {
                Error(exchange, 400, "InvalidPart", "One or more of the specified parts could not be found.");
                return;
            }
            // Numbers must rise strictly: 1, 3 is accepted despite the gap, while 2, 1 or 1, 1
            // fails at the second part.
            if (n <= last) {
                Error(exchange, 400, "InvalidPartOrder", "The list of parts was not in ascending order.");
                return;
            }
            last = n;
            object += part->second.first;
            ++count;
        }
        // A body without any PartNumber is refused, so an object is never stored from an empty
        // list.
        if (count == 0) {
            Error(exchange, 400, "MalformedXML", "The XML you provided was not well-formed.");
            return;
        }
        // The object is the listed parts' bytes joined in order; removing the upload makes a
        // second completion answer NoSuchUpload.
        m_objects[request.strKey] = object;
        m_uploads.erase(upload);
        exchange.strAnswer = "<CompleteMultipartUploadResult><Location>" + VirtualHost() + "/" + request.strKey +
                             "</Location><Bucket>" + exchange.strBucket + "</Bucket><Key>" + request.strKey +
                             "</Key><ETag>" + Md5Etag(object) + "</ETag></CompleteMultipartUploadResult>";
        return;
    }
    case CosOp::Abort:
        if (!uploadKnown) {
            Error(exchange, 404, "NoSuchUpload", "The specified upload does not exist.");
            return;
        }
        m_uploads.erase(upload);
        // Abort removes the upload and answers 204 with no body.
        exchange.nStatus = 204;
        return;
    case CosOp::Other:
        return;
    }
}

} // namespace costest
