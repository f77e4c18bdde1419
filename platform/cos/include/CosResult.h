#pragma once

#include <string>

namespace qcloud_cos {

// The outcome of one request: success, the HTTP status, the store's error
// fields (S3 error XML) and the ids it sent back. A transport failure has
// status 0 and the failure's text as message.
class CosResult {
public:
    bool IsSucc() const { return m_succ; }
    int GetHttpStatus() const { return m_httpStatus; }
    const std::string &GetErrorCode() const { return m_errorCode; }
    const std::string &GetErrorMsg() const { return m_errorMsg; }
    const std::string &GetResourceAddr() const { return m_resourceAddr; }
    const std::string &GetXCosRequestId() const { return m_requestId; }
    const std::string &GetXCosTraceId() const { return m_traceId; }
    // One line: method, resource, status and the error fields.
    std::string DebugString() const;

    void SetSucc(bool succ) { m_succ = succ; }
    void SetHttpStatus(int status) { m_httpStatus = status; }
    void SetErrorCode(const std::string &code) { m_errorCode = code; }
    void SetErrorMsg(const std::string &msg) { m_errorMsg = msg; }
    void SetResourceAddr(const std::string &addr) { m_resourceAddr = addr; }
    void SetXCosRequestId(const std::string &id) { m_requestId = id; }
    void SetXCosTraceId(const std::string &id) { m_traceId = id; }
    void SetMethod(const std::string &method) { m_method = method; }
    void SetPath(const std::string &path) { m_path = path; }
    // Reads Code, Message, Resource and RequestId from an S3 error body.
    void ParseErrorXml(const std::string &body);

private:
    bool m_succ = false;
    int m_httpStatus = 0;
    std::string m_errorCode;
    std::string m_errorMsg;
    std::string m_resourceAddr;
    std::string m_requestId;
    std::string m_traceId;
    std::string m_method;
    std::string m_path;
};

} // namespace qcloud_cos
