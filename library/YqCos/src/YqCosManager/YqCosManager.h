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
// "CosUninformFile.json". The loaded records belong to the logged-in user:
// they are read at construction when the user id is known, else at the first
// call after login, and again at the first call after another user logs in.
// At the first call after a logout they go back to their owner's file and
// are let go: nothing is handed out until the next login reads them again.
// An upload belongs to the user it started under: its running task is listed
// and cancelled only for that user, and a success kept for later goes to that
// user's records even when another user has logged in since. One mutex
// guards the maps; callbacks run outside it.
class YqCosManager {
public:
    YqCosManager();
    virtual ~YqCosManager();
    YqCosManager(const YqCosManager &) = delete;
    YqCosManager &operator=(const YqCosManager &) = delete;

    // The handlers of one upload started under userId.
    void GetCallbacks(YqCosCallbackSet &set, int userId);
    // Without a user id: the logged-in user.
    void AddUploadingTask(YqCosUploadSource source, const YqCosUploadFileInfo &info);
    void AddUploadingTask(YqCosUploadSource source, const YqCosUploadFileInfo &info, int userId);
    // The running uploads below are the logged-in user's.
    void RemoveUploadingTask(const YqCosUploadFileInfo &info);
    bool GetUploadingTasks(YqCosUploadSource source, std::list<YqCosUploadFileInfo> &out);
    // True when the upload runs for another user and not for the logged-in one.
    bool IsAnotherUsersUpload(const YqCosUploadFileInfo &info);
    void SetProgressCallback(YqCosUploadSource source, YqCosProgressCallback callback);
    void SetResultCallback(YqCosUploadSource source, YqCosResultCallback callback);
    void AddUninformFile(YqCosUploadSource source, const YqCosUploadFileInfo &info);
    bool TakeUninformFiles(YqCosUploadSource source, std::vector<YqCosUninformFileInfo> &out);
    void GetLocalUninformFile();
    void SaveLocalUninformFile();

    void OnProgress(uint64_t transferred, uint64_t total, void *userData);
    // The result of an upload of the logged-in user, or of userId's.
    void OnResult(const YqCosUploadFileInfo &info, const YqCosErrorInfo &result);
    void OnResult(int userId, const YqCosUploadFileInfo &info, const YqCosErrorInfo &result);
    void OnDone(const std::shared_ptr<qcloud_cos::AsyncContext> &context, void *userData);

    // The path of the user's file; "" while no user id is known.
    std::string FilePath();

    static YqCosUninformFileInfo ToUninformFile(const YqCosUploadFileInfo &info);
    static constexpr const char *kFileName = "CosUninformFile.json";

private:
    using RunningMap = std::unordered_map<YqCosUploadSource, std::list<YqCosUploadFileInfo>>;
    using UninformMap = std::unordered_map<YqCosUploadSource, std::vector<YqCosUninformFileInfo>>;

    static std::string FilePathOf(int userId);
    static void ReadRecords(const std::string &path, UninformMap &records);
    static void WriteRecords(const std::string &path, const UninformMap &records);

    // Reads the logged-in user's file when that user is new to this object;
    // called with the mutex held.
    void EnsureLoadedLocked();
    void LoadLocked();
    void SaveLocked();
    void AddUninformFileLocked(YqCosUploadSource source, const YqCosUploadFileInfo &info);
    // Keeps a success of userId's upload in that user's records.
    void KeepLocked(int userId, const YqCosUploadFileInfo &info);
    std::list<YqCosUploadFileInfo> *FindRunningLocked(int userId, YqCosUploadSource source);

    std::mutex m_mutex;
    std::string m_strFilePath;
    bool m_bLoaded = false;
    int m_nUserId = 0; // whose file m_strFilePath is
    std::function<void(uint64_t, uint64_t, void *)> m_progressHandler;
    std::function<void(const std::shared_ptr<qcloud_cos::AsyncContext> &, void *)> m_doneHandler;
    std::unordered_map<int, RunningMap> m_mapUploading; // by the user each upload started under
    UninformMap m_mapUninform;
    std::unordered_map<YqCosUploadSource, YqCosResultCallback> m_mapResultCallbacks;
    std::unordered_map<YqCosUploadSource, YqCosProgressCallback> m_mapProgressCallbacks;
};
