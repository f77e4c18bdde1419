#pragma once

#include <atomic>
#include <string>

// One multipart upload of a (source, file flag) pair, kept so that another
// thread can cancel it.
struct TxCosUploadState {
    std::string strUploadId;
    std::string strObjectKey;
    std::atomic<bool> bCancel{false};
};
