/*
 * Answers hold only what the client copies out of a reply. Every response has an etag, and the
 * init response also has the upload id used by the later part, complete and abort calls. The
 * complete response adds a location; the other subclasses are empty and keep one type per call.
 */
#pragma once

#include <string>

namespace qcloud_cos {

// What the client keeps of an answer besides its CosResult.
class ObjectResp {
public:
    virtual ~ObjectResp() = default;
    const std::string &GetEtag() const { return m_etag; }
    void SetEtag(const std::string &etag) { m_etag = etag; }

private:
    std::string m_etag;
};

class PutObjectByFileResp : public ObjectResp {};

class InitMultiUploadResp : public ObjectResp {
public:
    const std::string &GetUploadId() const { return m_uploadId; }
    void SetUploadId(const std::string &uploadId) { m_uploadId = uploadId; }

private:
    std::string m_uploadId;
};

class UploadPartDataResp : public ObjectResp {};

class CompleteMultiUploadResp : public ObjectResp {
public:
    const std::string &GetLocation() const { return m_location; }
    void SetLocation(const std::string &location) { m_location = location; }

private:
    std::string m_location;
};

class AbortMultiUploadResp : public ObjectResp {};

} // namespace qcloud_cos
