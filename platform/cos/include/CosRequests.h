/*
 * Request objects are plain holders the client reads. Each names a bucket, an object key and an
 * HTTP method fixed by its subclass's constructor, and carries only the extra data its call needs.
 * A multipart upload gets an upload id from the init call and sends parts that each carry that id
 * and a part number. It then completes with matching lists of part numbers and etags, or is
 * aborted by id. The part request keeps a reference to the caller's stream, so that stream must
 * outlive the request.
 */
#pragma once

#include "AsyncContext.h"

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace qcloud_cos {

using TransferProgressCallback = std::function<void(uint64_t transferred, uint64_t total, void *userData)>;
using DoneCallback = std::function<void(const std::shared_ptr<AsyncContext> &context, void *userData)>;

// A request on one object of one bucket ("<name>-<appid>").
class ObjectReq {
public:
    ObjectReq(const std::string &bucket, const std::string &object, const std::string &method)
        : m_bucket(bucket), m_object(object), m_method(method) {}
    virtual ~ObjectReq() = default;

    const std::string &GetBucketName() const { return m_bucket; }
    const std::string &GetObjectName() const { return m_object; }
    const std::string &GetMethod() const { return m_method; }
    // Replaces the method the subclass constructor chose.
    void SetMethod(const std::string &method) { m_method = method; }

private:
    std::string m_bucket;
    std::string m_object;
    std::string m_method;
};

// PUT of a whole local file, streamed from disk.
class PutObjectByFileReq : public ObjectReq {
public:
    PutObjectByFileReq(const std::string &bucket, const std::string &object, const std::string &localPath)
        : ObjectReq(bucket, object, "PUT"), m_localPath(localPath) {}

    const std::string &GetLocalFilePath() const { return m_localPath; }
    // Size of the local file in bytes; 0 when it cannot be read.
    uint64_t GetLocalFileSize() const;
    // Both callbacks are stored by copy and stay empty std::function values until set.
    void SetTransferProgressCallback(const TransferProgressCallback &callback) { m_progress = callback; }
    const TransferProgressCallback &GetTransferProgressCallback() const { return m_progress; }
    void SetDoneCallback(const DoneCallback &callback) { m_done = callback; }
    const DoneCallback &GetDoneCallback() const { return m_done; }

private:
    std::string m_localPath;
    TransferProgressCallback m_progress;
    DoneCallback m_done;
};

// POST with no fields of its own; the upload id comes back in InitMultiUploadResp.
class InitMultiUploadReq : public ObjectReq {
public:
    InitMultiUploadReq(const std::string &bucket, const std::string &object) : ObjectReq(bucket, object, "POST") {}
};

// One part: the body is every byte the stream gives, zero bytes included.
class UploadPartDataReq : public ObjectReq {
public:
    UploadPartDataReq(const std::string &bucket, const std::string &object, const std::string &uploadId,
                      std::istream &in)
        : ObjectReq(bucket, object, "PUT"), m_uploadId(uploadId), m_in(in) {}

    const std::string &GetUploadId() const { return m_uploadId; }
    std::istream &GetStream() const { return m_in; }
    uint64_t GetPartNumber() const { return m_partNumber; }
    void SetPartNumber(uint64_t partNumber) { m_partNumber = partNumber; }

private:
    std::string m_uploadId;
    // A reference, not a copy: the stream is read through it and the request cannot be
    // copy-assigned.
    std::istream &m_in;
    // Part numbers default to 1.
    uint64_t m_partNumber = 1;
};

class CompleteMultiUploadReq : public ObjectReq {
public:
    CompleteMultiUploadReq(const std::string &bucket, const std::string &object, const std::string &uploadId)
        : ObjectReq(bucket, object, "POST"), m_uploadId(uploadId) {}

    const std::string &GetUploadId() const { return m_uploadId; }
    // The caller pairs the two lists by position, so the n-th etag belongs to the n-th part
    // number.
    void SetPartNumbers(const std::vector<uint64_t> &numbers) { m_partNumbers = numbers; }
    void SetEtags(const std::vector<std::string> &etags) { m_etags = etags; }
    const std::vector<uint64_t> &GetPartNumbers() const { return m_partNumbers; }
    const std::vector<std::string> &GetEtags() const { return m_etags; }

private:
    std::string m_uploadId;
    std::vector<uint64_t> m_partNumbers;
    std::vector<std::string> m_etags;
};

class AbortMultiUploadReq : public ObjectReq {
public:
    AbortMultiUploadReq(const std::string &bucket, const std::string &object, const std::string &uploadId)
        : ObjectReq(bucket, object, "DELETE"), m_uploadId(uploadId) {}

    const std::string &GetUploadId() const { return m_uploadId; }

private:
    std::string m_uploadId;
};

} // namespace qcloud_cos
