#pragma once

#include "YqCosDef.h"

#include <functional>
#include <memory>
#include <string>

namespace qcloud_cos {
class AsyncContext;
class CosAPI;
} // namespace qcloud_cos

// The handlers every transfer calls; the upload manager fills them.
struct YqCosCallbackSet {
    std::function<void(const YqCosUploadFileInfo &, const YqCosErrorInfo &)> resultHandler;
    std::function<void(uint64_t transferred, uint64_t total, void *userData)> progressHandler;
    std::function<void(const std::shared_ptr<qcloud_cos::AsyncContext> &, void *userData)> doneHandler;
};

// The storage client and the names one Init made. An upload goes to the
// target made at its start, so a later Init (a credential refresh, another
// user's login) moves only the uploads that start after it.
struct YqCosTarget {
    std::shared_ptr<qcloud_cos::CosAPI> client;
    std::string strBucket;
    std::string strKeyPrefix;
    std::string strUrlPrefix;
};

// The transfer behind YqCos.
class YqCosImpl {
public:
    // Replaces the client and the names, and returns them.
    virtual YqCosTarget Init(const YqCosConfig &config, const char *userId, const char *groupImgPath) = 0;
    virtual void Upload(const YqCosTarget &target, const YqCosUploadFileInfo &info,
                        const YqCosCallbackSet &callbacks) = 0;
    virtual void MultiUpload(const YqCosTarget &target, const YqCosUploadFileInfo &info,
                             const YqCosCallbackSet &callbacks) = 0;
    virtual bool Cancel(const YqCosUploadFileInfo &info) = 0;
    virtual ~YqCosImpl() = default;
};
