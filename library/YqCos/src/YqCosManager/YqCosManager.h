#pragma once

#include "YqCosDef.h"
#include "YqCosImpl.h"

#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

// Per upload source: the running uploads, the caller's callbacks, and the
// successes no callback received, kept in the user's
// "CosUninformFile.json". The file belongs to the logged-in user: it is read
// at construction when the user id is known, else at the first call after
// login, and again at the first call after another user logs in. One mutex
// guards the maps; callbacks run outside it.
class YqCosManager {
public:
    YqCosManager();
    virtual ~YqCosManager();
    YqCosManager(const YqCosManager &) = delete;
    YqCosManager &operator=(const YqCosManager &) = delete;

    void GetCallbacks(YqCosCallbackSet &set);
    void AddUploadingTask(YqCosUploadSource source, const YqCosUploadFileInfo &info);
    void RemoveUploadingTask(const YqCosUploadFileInfo &info);
    bool GetUploadingTasks(YqCosUploadSource source, std::list<YqCosUploadFileInfo> &out);
    void SetProgressCallback(YqCosUploadSource source, YqCosProgressCallback callback);
    void SetResultCallback(YqCosUploadSource source, YqCosResultCallback callback);
    void AddUninformFile(YqCosUploadSource source, const YqCosUploadFileInfo &info);
    bool TakeUninformFiles(YqCosUploadSource source, std::vector<YqCosUninformFileInfo> &out);
    void GetLocalUninformFile();
    void SaveLocalUninformFile();

    void OnProgress(uint64_t transferred, uint64_t total, void *userData);
    void OnResult(const YqCosUploadFileInfo &info, const YqCosErrorInfo &result);
    void OnDone(const std::shared_ptr<qcloud_cos::AsyncContext> &context, void *userData);

    // The path of the user's file; "" while no user id is known.
    std::string FilePath();

    static YqCosUninformFileInfo ToUninformFile(const YqCosUploadFileInfo &info);
    static constexpr const char *kFileName = "CosUninformFile.json";

private:
    // Reads the logged-in user's file when that user is new to this object;
    // called with the mutex held.
    void EnsureLoadedLocked();
    void LoadLocked();
    void SaveLocked();
    void AddUninformFileLocked(YqCosUploadSource source, const YqCosUploadFileInfo &info);

    std::mutex m_mutex;
    std::string m_strFilePath;
    bool m_bLoaded = false;
    int m_nUserId = 0; // whose file m_strFilePath is
    std::function<void(const YqCosUploadFileInfo &, const YqCosErrorInfo &)> m_resultHandler;
    std::function<void(uint64_t, uint64_t, void *)> m_progressHandler;
    std::function<void(const std::shared_ptr<qcloud_cos::AsyncContext> &, void *)> m_doneHandler;
    std::unordered_map<YqCosUploadSource, std::list<YqCosUploadFileInfo>> m_mapUploading;
    std::unordered_map<YqCosUploadSource, std::vector<YqCosUninformFileInfo>> m_mapUninform;
    std::unordered_map<YqCosUploadSource, YqCosResultCallback> m_mapResultCallbacks;
    std::unordered_map<YqCosUploadSource, YqCosProgressCallback> m_mapProgressCallbacks;
};
