#pragma once

#include "YqCosDef.h"
#include "YqSingleton.h"

#include <json11.hpp>

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class YqCosImpl;
class YqCosManager;
struct YqCosTarget;

// The upload service: puts local files into the object store with the
// temporary credentials the backend hands out, in one request or in parts.
// Upload runs the whole transfer on the caller's thread and reports through
// the callbacks of the upload's source; DeleteObject may come from another
// thread and cancels a running multipart upload. Upload calls must not
// overlap. Every Upload that gets past its argument check ends in exactly
// one result. An upload stays the user's it started under, its object key
// included: the running uploads listed and cancelled are the logged-in
// user's.
class YQCOS_API YqCos : public YqSingleton<YqCos> {
    friend class YqSingleton<YqCos>;

public:
    static YqCos *GetInstance();

    void Upload(const char *config, bool multipart, YqCosUploadSource source, const char *fileFlag,
                const char *filePath);
    bool CheckCosConfig(json11::Json &json);
    bool UpdateCosConfig(bool force);
    bool DeleteObject(YqCosUploadSource source, const char *fileFlag);
    bool GetUninformFile(YqCosUploadSource source, std::vector<YqCosUninformFileInfo> &out);
    bool GetUploadingTask(YqCosUploadSource source, std::list<YqCosUploadFileInfo> &out);
    void SetProgressCallback(YqCosUploadSource source, YqCosProgressCallback callback);
    void SetResultCallback(YqCosUploadSource source, YqCosResultCallback callback);

    // Test tooling: the clock of UpdateCosConfig's refresh window (whole
    // seconds since 1970); an empty function restores the system clock.
    void SetClockForTest(std::function<int64_t()> clock);
    // Test tooling: forget the last refresh.
    void ResetRefreshForTest();
    // The storage configuration held now (a copy).
    YqCosConfig CurrentConfig();
    std::string CurrentGroupImgPath();

    // Credentials refreshed within this many seconds are fresh.
    static constexpr int64_t kRefreshWindowSeconds = 1800000 / 1000;

    static YqCos *sm_pInstance;

protected:
    YqCos();
    ~YqCos() override;

private:
    YqCosImpl *Transfer(bool create);
    int64_t Now() const;
    YqCosTarget InitTransfer(int userId);

    std::unique_ptr<YqCosImpl> m_pImpl;
    std::unique_ptr<YqCosManager> m_pManager;
    YqCosConfig m_config;
    std::string m_strGroupImgPath;
    int64_t m_nLastRefresh = 0;

    std::mutex m_mutex; // over the transfer pointer, the configuration and the clock
    std::function<int64_t()> m_clock;
};
