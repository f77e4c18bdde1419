#pragma once

#include "TxCosUploadState.h"
#include "YqCosImpl.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

namespace qcloud_cos {
class CosConfig;
class CosResult;
} // namespace qcloud_cos

// The transfer over the object-storage client: one PUT, or a multipart
// upload in parts of kPartSize bytes that another thread can cancel.
// Every transfer ends in exactly one call of the result handler; every
// failure after a multipart upload was initiated aborts it in the store.
class TxCosImpl : public YqCosImpl {
public:
    TxCosImpl();
    ~TxCosImpl() override;
    TxCosImpl(const TxCosImpl &) = delete;
    TxCosImpl &operator=(const TxCosImpl &) = delete;

    YqCosTarget Init(const YqCosConfig &config, const char *userId, const char *groupImgPath) override;
    void Upload(const YqCosTarget &target, const YqCosUploadFileInfo &info, const YqCosCallbackSet &callbacks) override;
    void MultiUpload(const YqCosTarget &target, const YqCosUploadFileInfo &info,
                     const YqCosCallbackSet &callbacks) override;
    bool Cancel(const YqCosUploadFileInfo &info) override;

    static YqCosErrorInfo ToErrorInfo(const qcloud_cos::CosResult &result);
    // UUID, seconds since 1970 and the file name's extension.
    static std::string MakeObjectKey(const std::string &localPath);
    // "." and 1 to 16 ASCII letters or digits from the file name, else "".
    static std::string Extension(const std::string &localPath);

    std::string KeyPrefix() const;
    std::string UrlPrefix() const;

    // Test seam: runs on the uploading thread as Upload or MultiUpload
    // begins, before its first request; an empty function removes it.
    static void SetStartHookForTest(std::function<void()> hook);

    static constexpr size_t kBufferSize = 2097152;
    static constexpr size_t kPartSize = kBufferSize - 1;

private:
    using StateKey = std::pair<int32_t, std::string>;
    struct StateKeyHash {
        size_t operator()(const StateKey &key) const {
            return std::hash<int32_t>()(key.first) ^ std::hash<std::string>()(key.second);
        }
    };

    std::shared_ptr<TxCosUploadState> StartState(const YqCosUploadFileInfo &info, const std::string &uploadId,
                                                 const std::string &key);
    bool UploadParts(const YqCosTarget &target, const std::string &key, TxCosUploadState &state,
                     YqCosUploadFileInfo &copy, const YqCosCallbackSet &callbacks, std::vector<uint64_t> &numbers,
                     std::vector<std::string> &etags);
    static void Abort(const YqCosTarget &target, const TxCosUploadState &state, const YqCosUploadFileInfo &copy);

    mutable std::mutex m_mutex; // over the client, the names and the states
    std::unique_ptr<qcloud_cos::CosConfig> m_config;
    YqCosTarget m_target; // of the last Init
    std::unordered_map<StateKey, std::shared_ptr<TxCosUploadState>, StateKeyHash> m_states;
};
