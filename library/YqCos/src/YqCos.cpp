/*
 * Front end for uploads. Upload merges the backend's JSON into the stored config, requires a
 * logged-in user, and obtains a fresh target from the TxCosImpl that Transfer creates lazily. It
 * then registers a task with the manager and runs the transfer on the calling thread.
 * UpdateCosConfig fetches new credentials from the backend unless the last refresh lies within
 * kRefreshWindowSeconds, then re-initializes the transfer. DeleteObject cancels a multipart
 * upload. m_mutex guards the config, the group path, the refresh time, the clock and the transfer
 * pointer.
 */
#include "YqCos.h"

#include "Cache.h"
#include "TxCosImpl.h"
#include "YqBackend.h"
#include "YqCosManager.h"
#include "YqLogDef.h"
#include "YqUtils.h"

#include <util/platform.h>

#include <chrono>
#include <cstdlib>

// Made while the library loads, like every singleton of ours.
YqCos *YqCos::sm_pInstance = YqSingleton<YqCos>::GetInstance();

namespace {

int UserId() {
    return Cache::GetInstance()->GetInt("YqLoginCache.nLumoUserId");
}

} // namespace

YqCos::YqCos() : m_pManager(std::make_unique<YqCosManager>()) {}

YqCos::~YqCos() = default;

YqCos *YqCos::GetInstance() {
    // Falls back to the singleton getter if it is called before the static initializer has set
    // sm_pInstance.
    return sm_pInstance != nullptr ? sm_pInstance : YqSingleton<YqCos>::GetInstance();
}

YqCosImpl *YqCos::Transfer(bool create) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // With create false, DeleteObject can ask without making a transfer; once made, the transfer
    // is kept.
    if (!m_pImpl && create) {
        m_pImpl = std::make_unique<TxCosImpl>();
    }
    return m_pImpl.get();
}

int64_t YqCos::Now() const {
    // A test clock, once set, replaces the system seconds.
    if (m_clock) {
        return m_clock();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void YqCos::SetClockForTest(std::function<int64_t()> clock) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_clock = std::move(clock);
}

void YqCos::ResetRefreshForTest() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nLastRefresh = 0;
}

YqCosConfig YqCos::CurrentConfig() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_config;
}

std::string YqCos::CurrentGroupImgPath() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_strGroupImgPath;
}

// Fails when the JSON is invalid or credentials is not an object. Fields present as strings
// overwrite the stored ones, and absent or non-string fields keep their last values, so a partial
// config merges with the previous one.
bool YqCos::CheckCosConfig(json11::Json &json) {
    if (!YqUtils::CheckJsonIsValid(json, YqCommonDef::BASIC_DATA_TYPE(0))) {
        return false;
    }
    const json11::Json requestId = json["requestId"]; // read, not used
    (void)requestId;
    const json11::Json &credentials = json["credentials"];
    if (!credentials.is_object()) {
        return false;
    }
    const auto take = [](const json11::Json &value, std::string &member) {
        if (value.is_string()) {
            member = value.string_value();
        }
    };
    std::lock_guard<std::mutex> lock(m_mutex);
    take(json["cos_region"], m_config.strRegion);
    take(json["cos_bucket"], m_config.strBucket);
    take(json["group_img_path"], m_strGroupImgPath);
    take(credentials["tmpSecretKey"], m_config.strTmpSecretKey);
    take(credentials["tmpSecretId"], m_config.strTmpSecretId);
    take(credentials["sessionToken"], m_config.strSessionToken);
    if (json["cos_app_id"].is_string()) {
        // strtoll stops at the first non-digit: "12a" gives 12 and "abc" gives 0.
        m_config.nAppId = std::strtoll(json["cos_app_id"].string_value().c_str(), nullptr, 10);
    }
    return true;
}

YqCosTarget YqCos::InitTransfer(int userId) {
    YqCosConfig config;
    std::string groupImgPath;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        config = m_config;
        groupImgPath = m_strGroupImgPath;
    }
    // The user ID becomes decimal text for the key prefix: 42 gives ".../file/42/".
    return Transfer(true)->Init(config, std::to_string(userId).c_str(), groupImgPath.c_str());
}

void YqCos::Upload(const char *config, bool multipart, YqCosUploadSource source, const char *fileFlag,
                   const char *filePath) {
    // Returns without calling any handler, so the caller hears nothing.
    if (fileFlag == nullptr || filePath == nullptr || !m_pManager) {
        return;
    }
    // Read once: the upload's keys, its running task and its result belong
    // to the user it starts under, whoever logs in meanwhile.
    const int userId = UserId();
    YqCosImpl *transfer = Transfer(true);
    YqCosCallbackSet callbacks;
    m_pManager->GetCallbacks(callbacks, userId);

    // A negative result from the size query becomes 0.
    const int64_t size = os_get_file_size(filePath);
    std::string err;
    json11::Json json = json11::Json::parse(config != nullptr ? config : "", err);

    YqCosUploadFileInfo info;
    info.source = source;
    info.file_flag = fileFlag;
    info.local_path = YqUtils::UTF8ToGBK(filePath);
    info.file_path = filePath;
    info.file_size = size > 0 ? static_cast<uint64_t>(size) : 0;

    // A config that fails the check is reported with that code before anything is sent and before
    // a task is registered.
    if (!CheckCosConfig(json)) {
        YqCosErrorInfo error;
        error.err_code = "10086";
        callbacks.resultHandler(info, error);
        return;
    }
    // Keys and the results file belong to a user: before login nothing goes.
    if (userId == 0) {
        YQ_LOG_WARN("upload before login: nothing sent");
        YqCosErrorInfo error;
        error.err_msg = "no user id";
        callbacks.resultHandler(info, error);
        return;
    }
    // The client and key prefix made here serve this upload to its end: a
    // refresh meanwhile (after another login, say) serves later ones only.
    const YqCosTarget target = InitTransfer(userId);
    // The task is registered before the transfer runs, so GetUploadingTask lists it while the
    // upload is in progress.
    m_pManager->AddUploadingTask(source, info, userId);
    if (multipart) {
        // Both calls block until the result handler has run.
        transfer->MultiUpload(target, info, callbacks);
    } else {
        transfer->Upload(target, info, callbacks);
    }
}

bool YqCos::UpdateCosConfig(bool force) {
    const int64_t now = Now();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A clock gone back makes the credentials stale, not fresh.
        const int64_t age = now - m_nLastRefresh;
        // Example with window W: refreshed at 1000, a call at 1000+W is still fresh, while a call
        // at 999 (the clock went back) refreshes.
        if (!force && m_nLastRefresh != 0 && age >= 0 && age <= kRefreshWindowSeconds) {
            return true;
        }
    }
    YqCosConfig config;
    std::string groupImgPath;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        config = m_config;
        groupImgPath = m_strGroupImgPath;
    }
    // The backend call works on copies outside the lock. On failure neither the stored config nor
    // m_nLastRefresh changes, so the next call retries.
    if (!YqBackend::GetInstance()->GetCosToken(config.strRegion, config.strBucket, config.nAppId,
                                               config.strTmpSecretKey, config.strTmpSecretId, config.strSessionToken,
                                               groupImgPath)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_config = config;
        m_strGroupImgPath = groupImgPath;
        m_nLastRefresh = now;
    }
    // Uses whoever is logged in now; a user ID of 0 is still initialized.
    InitTransfer(UserId());
    return true;
}

bool YqCos::DeleteObject(YqCosUploadSource source, const char *fileFlag) {
    YqCosImpl *transfer = Transfer(false);
    if (transfer == nullptr || !m_pManager || fileFlag == nullptr) {
        return false;
    }
    YqCosUploadFileInfo info;
    info.source = source;
    info.file_flag = fileFlag;
    if (m_pManager->IsAnotherUsersUpload(info)) {
        return false; // not the logged-in user's to cancel
    }
    // Only multipart uploads register a state, so a single PUT gives false here and its task stays
    // listed.
    const bool known = transfer->Cancel(info);
    if (known) {
        m_pManager->RemoveUploadingTask(info);
    }
    return known;
}

bool YqCos::GetUninformFile(YqCosUploadSource source, std::vector<YqCosUninformFileInfo> &out) {
    return m_pManager ? m_pManager->TakeUninformFiles(source, out) : false;
}

bool YqCos::GetUploadingTask(YqCosUploadSource source, std::list<YqCosUploadFileInfo> &out) {
    return m_pManager ? m_pManager->GetUploadingTasks(source, out) : false;
}

void YqCos::SetProgressCallback(YqCosUploadSource source, YqCosProgressCallback callback) {
    if (m_pManager) {
        m_pManager->SetProgressCallback(source, std::move(callback));
    }
}

void YqCos::SetResultCallback(YqCosUploadSource source, YqCosResultCallback callback) {
    if (m_pManager) {
        m_pManager->SetResultCallback(source, std::move(callback));
    }
}
