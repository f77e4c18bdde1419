/*
 * Turns each object call (a whole-file put and the four steps of a multipart upload) into a
 * CosHttpRequest with method, bucket, key, subresource query and an optional body stream, and
 * hands it to the CosTransport built from the same configuration in the constructor. The transport
 * fills a CosHttpAnswer and returns the CosResult; the ETag header or XML fields such as UploadId,
 * ETag and Location are then copied into the caller's response object when one is passed. A
 * multipart upload needs the id from InitMultiUpload before UploadPartData, and
 * CompleteMultiUpload takes the part numbers and ETags that the part uploads returned.
 */
#include "CosAPI.h"

#include "CosTransport.h"

#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace qcloud_cos {
namespace {

// Gives the text between the first <tag> and the closing tag after it, with no real XML parsing:
// attributes, nesting and entities are not handled. An empty result means a missing tag, a missing
// closer or an empty element. For "<R><UploadId>u1</UploadId></R>" and tag UploadId, start lands
// just past "<UploadId>" and the result is "u1".
std::string XmlText(const std::string &body, const std::string &tag) {
    const std::string open = "<" + tag + ">";
    const size_t begin = body.find(open);
    if (begin == std::string::npos) {
        return std::string();
    }
    const size_t start = begin + open.size();
    const size_t end = body.find("</" + tag + ">", start);
    return end == std::string::npos ? std::string() : body.substr(start, end - start);
}

// Escapes the characters that would break the ETag element of the completion body, so the quoted
// ETag "\"abc\"" goes out as "&quot;abc&quot;". The test store's Unescape turns these four
// entities back.
std::string XmlEscape(const std::string &text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The transport stores header names in lower case, hence the lookup of "etag"; the value is kept
// as sent, quotes included, and is empty when absent.
std::string Etag(const CosHttpAnswer &answer) {
    const auto it = answer.headers.find("etag");
    return it == answer.headers.end() ? std::string() : it->second;
}

// The bytes from the stream's position to its end, when it can seek; the
// position is kept.
bool RemainingLength(std::istream &in, uint64_t &length) {
    // tellg gives -1 on a stream that cannot seek; clearing the state lets the caller still read
    // it whole into memory.
    const std::istream::pos_type begin = in.tellg();
    if (begin == std::istream::pos_type(-1)) {
        in.clear();
        return false;
    }
    // Measures by seeking to the end, then clears the eof state and returns to the start point; a
    // 10-byte stream at position 4 gives 6.
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.clear();
    in.seekg(begin);
    if (end == std::istream::pos_type(-1) || end < begin || !in) {
        in.clear();
        return false;
    }
    length = static_cast<uint64_t>(end - begin);
    return true;
}

// The query goes into both the URL and the signed resource unchanged, so it must already be in
// signing order.
CosHttpRequest ObjectRequest(const ObjectReq &req, const std::string &query) {
    CosHttpRequest request;
    request.strMethod = req.GetMethod();
    request.strBucket = req.GetBucketName();
    request.strKey = req.GetObjectName();
    request.strQuery = query;
    return request;
}

} // namespace

// Size from stat; 0 when the path cannot be stat'ed or is not a regular file, which makes the
// declared body size 0.
uint64_t PutObjectByFileReq::GetLocalFileSize() const {
    struct stat info {};
    if (::stat(m_localPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return 0;
    }
    return static_cast<uint64_t>(info.st_size);
}

// The transport keeps its own copy of the configuration, taken here.
CosAPI::CosAPI(const CosConfig &config) : m_config(config), m_transport(std::make_unique<CosTransport>(config)) {}

CosAPI::~CosAPI() = default;

// The progress lambda holds req, handler and request by reference; this holds because Send runs
// the whole transfer before it returns. Each call updates the handler and passes the bytes sent so
// far and the declared total to the user's callback.
CosResult CosAPI::PutObject(const PutObjectByFileReq &req, PutObjectByFileResp *resp,
                            const std::shared_ptr<TransferHandler> &handler) {
    CosHttpRequest request = ObjectRequest(req, std::string());
    request.strContentType = "application/octet-stream";
    std::ifstream file(req.GetLocalFilePath(), std::ios::binary);
    CosResult result;
    // No request is sent when the file does not open: the result stays unsuccessful with status 0
    // and only the method set, and the done callback still runs below.
    if (!file) {
        result.SetMethod(request.strMethod);
        result.SetErrorMsg("local file does not open");
    } else {
        request.pBody = &file;
        request.nBodySize = req.GetLocalFileSize();
        void *userData = handler ? handler->GetUserData() : nullptr;
        request.onSent = [&req, &handler, &request, userData](uint64_t sent) {
            if (handler) {
                handler->UpdateProgress(sent);
            }
            if (req.GetTransferProgressCallback()) {
                req.GetTransferProgressCallback()(sent, request.nBodySize, userData);
            }
        };
        CosHttpAnswer answer;
        // A transport failure clears the answer's headers, so the ETag is empty then.
        result = m_transport->Send(request, answer);
        if (resp != nullptr) {
            resp->SetEtag(Etag(answer));
        }
    }
    if (req.GetDoneCallback()) {
        req.GetDoneCallback()(std::make_shared<AsyncContext>(req.GetBucketName(), req.GetObjectName(), result),
                              handler ? handler->GetUserData() : nullptr);
    }
    return result;
}

// Sends the "uploads" subresource. A 2xx answer without an UploadId is made a failure, so after
// success the caller's id is never empty.
CosResult CosAPI::InitMultiUpload(const InitMultiUploadReq &req, InitMultiUploadResp *resp) {
    CosHttpAnswer answer;
    CosResult result = m_transport->Send(ObjectRequest(req, "uploads"), answer);
    if (result.IsSucc()) {
        const std::string uploadId = XmlText(answer.strBody, "UploadId");
        if (uploadId.empty()) {
            result.SetSucc(false);
            result.SetErrorMsg("answer without UploadId");
        } else if (resp != nullptr) {
            resp->SetUploadId(uploadId);
        }
    }
    return result;
}

CosResult CosAPI::UploadPartData(const UploadPartDataReq &req, UploadPartDataResp *resp) {
    // The part is sent by length: every byte of the stream, zeros included.
    // A stream that can seek goes out as it is; another is read into memory
    // first to learn its length.
    std::istream *body = &req.GetStream();
    uint64_t size = 0;
    // Declared outside the branch so the in-memory copy lives until Send has read it through
    // pBody.
    std::istringstream copy;
    if (!RemainingLength(*body, size)) {
        std::ostringstream bytes;
        // Reads from the current position to the end; a 5-byte pipe gives size 5.
        bytes << body->rdbuf();
        const std::string text = bytes.str();
        size = text.size();
        copy.str(text);
        body = &copy;
    }
    CosHttpRequest request =
        ObjectRequest(req, "partNumber=" + std::to_string(req.GetPartNumber()) + "&uploadId=" + req.GetUploadId());
    request.strContentType = "application/octet-stream";
    request.pBody = body;
    request.nBodySize = size;
    CosHttpAnswer answer;
    CosResult result = m_transport->Send(request, answer);
    if (resp != nullptr) {
        resp->SetEtag(Etag(answer));
    }
    return result;
}

// Numbers and ETags are paired by index and cut to the shorter list: 3 numbers and 2 ETags list
// only the first two parts. Their order is kept, and the test store refuses numbers that do not
// ascend.
CosResult CosAPI::CompleteMultiUpload(const CompleteMultiUploadReq &req, CompleteMultiUploadResp *resp) {
    std::string xml = "<CompleteMultipartUpload>";
    const auto &numbers = req.GetPartNumbers();
    const auto &etags = req.GetEtags();
    for (size_t i = 0; i < numbers.size() && i < etags.size(); ++i) {
        xml += "<Part><PartNumber>" + std::to_string(numbers[i]) + "</PartNumber><ETag>" + XmlEscape(etags[i]) +
               "</ETag></Part>";
    }
    xml += "</CompleteMultipartUpload>";
    std::istringstream in(xml);
    CosHttpRequest request = ObjectRequest(req, "uploadId=" + req.GetUploadId());
    request.strContentType = "application/xml";
    request.pBody = &in;
    request.nBodySize = xml.size();
    CosHttpAnswer answer;
    CosResult result = m_transport->Send(request, answer);
    // S3 may report a failed completion inside a 200 answer.
    if (result.IsSucc() && answer.strBody.find("<Error>") != std::string::npos) {
        result.SetSucc(false);
        result.ParseErrorXml(answer.strBody);
    }
    // Filled even on failure, when these are empty or come from an error body.
    if (resp != nullptr) {
        resp->SetEtag(XmlText(answer.strBody, "ETag"));
        resp->SetLocation(XmlText(answer.strBody, "Location"));
    }
    return result;
}

// The answer body is dropped; success is the transport's 2xx test, which includes 204.
CosResult CosAPI::AbortMultiUpload(const AbortMultiUploadReq &req, AbortMultiUploadResp *) {
    CosHttpAnswer answer;
    return m_transport->Send(ObjectRequest(req, "uploadId=" + req.GetUploadId()), answer);
}

} // namespace qcloud_cos
