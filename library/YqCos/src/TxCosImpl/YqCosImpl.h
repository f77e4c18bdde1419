#pragma once

#include "YqCosDef.h"

#include <functional>
#include <memory>

namespace qcloud_cos {
class AsyncContext;
}

// The handlers every transfer calls; the upload manager fills them.
struct YqCosCallbackSet {
    std::function<void(const YqCosUploadFileInfo &, const YqCosErrorInfo &)> resultHandler;
    std::function<void(uint64_t transferred, uint64_t total, void *userData)> progressHandler;
    std::function<void(const std::shared_ptr<qcloud_cos::AsyncContext> &, void *userData)> doneHandler;
};

// The transfer behind YqCos.
class YqCosImpl {
public:
    virtual void Init(const YqCosConfig &config, const char *userId, const char *groupImgPath) = 0;
    virtual void Upload(const YqCosUploadFileInfo &info, const YqCosCallbackSet &callbacks) = 0;
    virtual void MultiUpload(const YqCosUploadFileInfo &info, const YqCosCallbackSet &callbacks) = 0;
    virtual bool Cancel(const YqCosUploadFileInfo &info) = 0;
    virtual ~YqCosImpl() = default;
};
