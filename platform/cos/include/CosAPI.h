#pragma once

#include "CosConfig.h"
#include "CosRequests.h"
#include "CosResponses.h"
#include "CosResult.h"
#include "TransferHandler.h"

#include <memory>

namespace qcloud_cos {

class CosTransport;

// The storage client: single PUT and the four multipart calls over HTTP(S),
// signed with S3 signature version 2 from the configured (temporary)
// credentials. Every call blocks until its request has ended; connect and
// receive times are bounded by the configuration. One client may be used
// from one thread at a time.
class CosAPI {
public:
    explicit CosAPI(const CosConfig &config);
    ~CosAPI();
    CosAPI(const CosAPI &) = delete;
    CosAPI &operator=(const CosAPI &) = delete;

    // Streams the file; progress after every chunk through the request's
    // callback with the handler's user data; the done callback at the end.
    CosResult PutObject(const PutObjectByFileReq &req, PutObjectByFileResp *resp,
                        const std::shared_ptr<TransferHandler> &handler);
    CosResult InitMultiUpload(const InitMultiUploadReq &req, InitMultiUploadResp *resp);
    CosResult UploadPartData(const UploadPartDataReq &req, UploadPartDataResp *resp);
    CosResult CompleteMultiUpload(const CompleteMultiUploadReq &req, CompleteMultiUploadResp *resp);
    CosResult AbortMultiUpload(const AbortMultiUploadReq &req, AbortMultiUploadResp *resp);

    const CosConfig &GetConfig() const { return m_config; }

private:
    CosConfig m_config;
    std::unique_ptr<CosTransport> m_transport;
};

} // namespace qcloud_cos
