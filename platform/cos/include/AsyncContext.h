#pragma once

#include "CosResult.h"

#include <string>

namespace qcloud_cos {

// Handed to a request's done callback when its transfer has ended.
class AsyncContext {
public:
    AsyncContext(const std::string &bucket, const std::string &object, const CosResult &result)
        : m_bucket(bucket), m_object(object), m_result(result) {}

    const std::string &GetBucketName() const { return m_bucket; }
    const std::string &GetObjectName() const { return m_object; }
    const CosResult &GetResult() const { return m_result; }

private:
    std::string m_bucket;
    std::string m_object;
    CosResult m_result;
};

} // namespace qcloud_cos
