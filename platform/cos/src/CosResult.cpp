/*
 * Fills a result's error fields from an S3 error body and renders a result as one log line.
 */
#include "CosResult.h"

namespace qcloud_cos {
namespace {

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

} // namespace

// Only fields inside the first Error element are read; a body without one leaves every field as it
// was. A request id already taken from the headers is kept over the body's.
void CosResult::ParseErrorXml(const std::string &body) {
    const std::string error = XmlText(body, "Error");
    if (error.empty()) {
        return;
    }
    m_errorCode = XmlText(error, "Code");
    m_errorMsg = XmlText(error, "Message");
    m_resourceAddr = XmlText(error, "Resource");
    const std::string requestId = XmlText(error, "RequestId");
    if (m_requestId.empty()) {
        m_requestId = requestId;
    }
}

// Empty fields are left out, e.g. "PUT /b/k status=403 fail code=AccessDenied request_id=r1".
std::string CosResult::DebugString() const {
    std::string text =
        m_method + " " + m_path + " status=" + std::to_string(m_httpStatus) + (m_succ ? " succ" : " fail");
    if (!m_errorCode.empty()) {
        text += " code=" + m_errorCode;
    }
    if (!m_errorMsg.empty()) {
        text += " message=" + m_errorMsg;
    }
    if (!m_resourceAddr.empty()) {
        text += " resource=" + m_resourceAddr;
    }
    if (!m_requestId.empty()) {
        text += " request_id=" + m_requestId;
    }
    if (!m_traceId.empty()) {
        text += " trace_id=" + m_traceId;
    }
    // Line breaks from a server message or path are flattened so the entry stays on one log line.
    for (char &c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

} // namespace qcloud_cos
