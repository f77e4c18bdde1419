/*
 * Uploads local files to the object store. Init builds a client from the credentials plus
 * YqCosSettings, derives the bucket, key prefix and URL prefix, and returns them as a target; the
 * caller then passes that target to Upload or MultiUpload. Upload sends one PUT. MultiUpload
 * initiates a multipart upload and registers a state under the (source, file flag) pair, so that
 * Cancel on another thread can set its flag. It then sends the parts from one reused buffer and
 * either completes or aborts. m_mutex guards the stored config, the last target and the state map;
 * the test hook has its own mutex.
 */
#include "TxCosImpl.h"

#include "TxCosPartStream.h"
#include "YqCosSettings.h"
#include "YqLogDef.h"
#include "YqRedact.h"
#include "YqUtils.h"

#include <CosAPI.h>
#include <CosLog.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <mutex>
#include <vector>

namespace {

// SDK lines reach the engine's log at debug level with the credentials that
// signed them masked.
void InstallSdkLog(const YqCosConfig &config) {
    // The secrets are captured by value, so the callback keeps masking them after config is gone;
    // each Init installs a new callback with its own credentials.
    const std::vector<std::string> secrets = {config.strTmpSecretKey, config.strTmpSecretId, config.strSessionToken};
    qcloud_cos::SetLogCallback([secrets](const std::string &line) {
        std::string text = line;
        for (const auto &secret : secrets) {
            if (secret.empty()) {
                continue;
            }
            // Every occurrence is replaced, so a secret that appears twice in a line gives two
            // masks; the search resumes where the mask was written.
            for (size_t pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos)) {
                text.replace(pos, secret.size(), YqRedact::kMask);
            }
        }
        // YqRedact::Url receives the line only after the credential pass.
        YQ_LOG_DEBUG("%s", YqRedact::Url(text).c_str());
    });
}

// Only the message is set; every other field keeps what YqCosErrorInfo's default construction
// gives it.
YqCosErrorInfo Failure(const std::string &message = std::string()) {
    YqCosErrorInfo error;
    error.err_msg = message;
    return error;
}

std::mutex g_startHookMutex;
std::function<void()> g_startHook; // guarded by g_startHookMutex

// The hook is copied under the lock and called outside it, so it may call SetStartHookForTest
// itself, and a concurrent replacement does not destroy it while it runs.
void RunStartHook() {
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_startHookMutex);
        hook = g_startHook;
    }
    if (hook) {
        hook();
    }
}

} // namespace

TxCosImpl::TxCosImpl() {
    // The map holds one state per (source, flag) pair; 8 buckets are reserved at a load factor of
    // 1.
    m_states.max_load_factor(1.0f);
    m_states.rehash(8);
}

TxCosImpl::~TxCosImpl() {
    // Drops the SDK log callback that Init installed, together with the credentials it captured.
    qcloud_cos::SetLogCallback(nullptr);
}

YqCosTarget TxCosImpl::Init(const YqCosConfig &config, const char *userId, const char *groupImgPath) {
    // The settings are re-read on every Init, so an edited application configuration takes effect
    // at the next Init.
    const YqCosSettings settings = YqCosSettings::Load();
    auto cosConfig = std::make_unique<qcloud_cos::CosConfig>(
        static_cast<uint64_t>(config.nAppId), config.strTmpSecretId, config.strTmpSecretKey, config.strRegion);
    cosConfig->SetTmpToken(config.strSessionToken);
    cosConfig->SetEndpoint(settings.strEndpoint);
    cosConfig->SetPathStyle(settings.bPathStyle);
    cosConfig->SetDomain(settings.strDomain);
    cosConfig->SetCaFile(settings.strCaBundle);
    // Zero or a negative value leaves the client's own receive timeout.
    if (settings.nReceiveTimeoutMs > 0) {
        cosConfig->SetReceiveTimeoutMs(settings.nReceiveTimeoutMs);
    }

    // Only a leading "/" of the backend's folder is dropped; an empty one
    // gives keys without a folder.
    std::string folder = groupImgPath != nullptr ? groupImgPath : "";
    // Only one character goes: "/g/" becomes "g/" and "//g/" becomes "/g/"; no slash is added, so
    // "g" would give "gfile/...".
    if (!folder.empty() && folder[0] == '/') {
        folder.erase(0, 1);
    }
    YqCosTarget target;
    target.strBucket = config.strBucket + "-" + std::to_string(config.nAppId);
    target.strKeyPrefix = folder + "file/" + (userId != nullptr ? userId : "") + "/";
    target.strUrlPrefix = "https://" + target.strBucket + ".cos." + config.strRegion + "." + settings.strDomain + "/" +
                          target.strKeyPrefix;

    // Installed before the client is built, so the client's first log lines are already masked.
    InstallSdkLog(config);
    target.client = std::make_shared<qcloud_cos::CosAPI>(*cosConfig);
    // The lock covers only the stored copies; the target is returned by value, so an upload that
    // holds an earlier target keeps its own client through the shared_ptr.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_config = std::move(cosConfig);
    m_target = target;
    return target;
}

std::string TxCosImpl::KeyPrefix() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_target.strKeyPrefix;
}

std::string TxCosImpl::UrlPrefix() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_target.strUrlPrefix;
}

void TxCosImpl::SetStartHookForTest(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(g_startHookMutex);
    g_startHook = std::move(hook);
}

void TxCosImpl::Upload(const YqCosTarget &target, const YqCosUploadFileInfo &info, const YqCosCallbackSet &callbacks) {
    // Runs even when the target has no client.
    RunStartHook();
    // A target without a client still ends in exactly one result call, carrying an empty-message
    // error.
    if (!target.client) {
        callbacks.resultHandler(info, Failure());
        return;
    }
    YQ_LOG_INFO("upload start!");
    // The same name feeds both the key and the URL, so remote_url names the object that was
    // written.
    const std::string name = MakeObjectKey(info.local_path);
    const std::string key = target.strKeyPrefix + name;
    // The copy carries the size and URL back to the caller, and its address is the user data the
    // progress handler receives.
    YqCosUploadFileInfo copy = info;

    qcloud_cos::PutObjectByFileReq req(target.strBucket, key, info.local_path);
    req.SetTransferProgressCallback(callbacks.progressHandler);
    req.SetDoneCallback(callbacks.doneHandler);
    auto handler = std::make_shared<qcloud_cos::TransferHandler>(req.GetLocalFileSize());
    // copy lives until this function returns, which is after PutObject has given its result.
    handler->SetUserData(&copy);
    // Replaces the size the caller measured with the client's own reading of the local file.
    copy.file_size = handler->GetTotalSize();

    qcloud_cos::PutObjectByFileResp resp;
    const qcloud_cos::CosResult result = target.client->PutObject(req, &resp, handler);
    const YqCosErrorInfo error = ToErrorInfo(result);
    // On failure remote_url keeps whatever info carried.
    if (result.IsSucc()) {
        copy.remote_url = target.strUrlPrefix + name;
    }
    callbacks.resultHandler(copy, error);
    YQ_LOG_INFO("upload end, result: [%s]!", error.debug.c_str());
}

std::shared_ptr<TxCosUploadState> TxCosImpl::StartState(const YqCosUploadFileInfo &info, const std::string &uploadId,
                                                        const std::string &key) {
    // A new state each time: a cancel of the previous upload of the pair
    // cannot reach this one, and this one starts uncancelled.
    auto state = std::make_shared<TxCosUploadState>();
    state->strUploadId = uploadId;
    state->strObjectKey = key;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_states[{static_cast<int32_t>(info.source), info.file_flag}] = state;
    return state;
}

void TxCosImpl::MultiUpload(const YqCosTarget &target, const YqCosUploadFileInfo &info,
                            const YqCosCallbackSet &callbacks) {
    RunStartHook();
    if (!target.client) {
        callbacks.resultHandler(info, Failure());
        return;
    }
    YQ_LOG_INFO("mutil upload start!");
    const std::string name = MakeObjectKey(info.local_path);
    const std::string key = target.strKeyPrefix + name;
    YqCosUploadFileInfo copy = info;

    qcloud_cos::InitMultiUploadReq initReq(target.strBucket, key);
    qcloud_cos::InitMultiUploadResp initResp;
    // A failed initiation leaves no upload ID, so it is reported without Abort and without
    // registering a state.
    if (!target.client->InitMultiUpload(initReq, &initResp).IsSucc()) {
        callbacks.resultHandler(copy, Failure());
        return;
    }
    // From here on, Cancel for this pair reaches this state.
    const std::shared_ptr<TxCosUploadState> state = StartState(copy, initResp.GetUploadId(), key);

    std::vector<uint64_t> numbers;
    std::vector<std::string> etags;
    if (!UploadParts(target, key, *state, copy, callbacks, numbers, etags) || state->bCancel.load()) {
        // Cancelled (before a part or after the last one), a part failed or
        // the file did not open: the parts go, and the caller hears once.
        state->bCancel = true;
        Abort(target, *state, copy);
        callbacks.resultHandler(copy, Failure());
        return;
    }
    // numbers and etags were appended together, so index i of each belongs to part i+1.
    qcloud_cos::CompleteMultiUploadReq completeReq(target.strBucket, key, state->strUploadId);
    completeReq.SetPartNumbers(numbers);
    completeReq.SetEtags(etags);
    qcloud_cos::CompleteMultiUploadResp completeResp;
    const qcloud_cos::CosResult result = target.client->CompleteMultiUpload(completeReq, &completeResp);
    const YqCosErrorInfo error = ToErrorInfo(result);
    if (result.IsSucc()) {
        copy.remote_url = target.strUrlPrefix + name;
    } else {
        // A failed completion still aborts, so the uploaded parts do not stay in the store; the
        // handler gets the completion's error.
        Abort(target, *state, copy);
    }
    callbacks.resultHandler(copy, error);
    YQ_LOG_INFO("upload end, result: [%s]!", error.debug.c_str());
}

bool TxCosImpl::UploadParts(const YqCosTarget &target, const std::string &key, TxCosUploadState &state,
                            YqCosUploadFileInfo &copy, const YqCosCallbackSet &callbacks,
                            std::vector<uint64_t> &numbers, std::vector<std::string> &etags) {
    std::ifstream file(copy.local_path, std::ios::binary);
    if (!file) {
        YQ_LOG_ERROR("mutil upload: the local file does not open");
        return false;
    }
    // Each read takes kPartSize, one byte less than the buffer. A 5,000,000-byte file goes as
    // parts 1 to 3 of 2,097,151, 2,097,151 and 805,698 bytes.
    std::vector<char> buffer(kBufferSize); // one buffer, reused for every part
    uint64_t partNumber = 1;
    uint64_t sum = 0;
    // peek ends the loop exactly at end of file, so a size that is a multiple of the part size
    // sends no empty part; an empty file sends no parts at all.
    while (file.peek() != std::char_traits<char>::eof()) {
        // The flag is checked only between parts, so a part already in flight finishes.
        if (state.bCancel.load()) {
            YQ_LOG_INFO("mutil upload cancel!");
            return false;
        }
        file.read(buffer.data(), static_cast<std::streamsize>(kPartSize));
        const auto count = static_cast<size_t>(file.gcount());
        if (count == 0) {
            break;
        }
        // The stream reads the buffer in place; the next read overwrites it only after
        // UploadPartData has returned.
        TxCosPartStream part(buffer.data(), count);
        qcloud_cos::UploadPartDataReq req(target.strBucket, key, state.strUploadId, part);
        req.SetPartNumber(partNumber);
        qcloud_cos::UploadPartDataResp resp;
        if (!target.client->UploadPartData(req, &resp).IsSucc()) {
            return false;
        }
        sum += count;
        if (callbacks.progressHandler) {
            // The totals are cumulative against the size in copy. For the 5,000,000-byte file the
            // calls report 2,097,151, then 4,194,302, then 5,000,000.
            callbacks.progressHandler(sum, copy.file_size, &copy);
        }
        etags.push_back(resp.GetEtag());
        numbers.push_back(partNumber);
        ++partNumber;
    }
    // A short last read sets eof and fail but not bad, so a normal end returns true; only a read
    // error fails here.
    return !file.bad();
}

void TxCosImpl::Abort(const YqCosTarget &target, const TxCosUploadState &state, const YqCosUploadFileInfo &copy) {
    // Uses the key and ID stored in the state; a failed abort is not logged or reported.
    qcloud_cos::AbortMultiUploadReq req(target.strBucket, state.strObjectKey, state.strUploadId);
    qcloud_cos::AbortMultiUploadResp resp;
    if (target.client->AbortMultiUpload(req, &resp).IsSucc()) {
        YQ_LOG_INFO("delete part upload success! file name: [%s]", copy.file_path.c_str());
    }
}

bool TxCosImpl::Cancel(const YqCosUploadFileInfo &info) {
    std::shared_ptr<TxCosUploadState> state;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_states.find({static_cast<int32_t>(info.source), info.file_flag});
        if (it == m_states.end()) {
            return false;
        }
        state = it->second;
    }
    // The previous value is ignored; the uploading thread reacts before its next part or after its
    // last one.
    state->bCancel.exchange(true);
    return true;
}

YqCosErrorInfo TxCosImpl::ToErrorInfo(const qcloud_cos::CosResult &result) {
    YqCosErrorInfo error;
    // Every field comes straight from the SDK result, with is_succ taken from IsSucc.
    error.is_succ = result.IsSucc();
    error.http_status = result.GetHttpStatus();
    error.debug = result.DebugString();
    error.err_code = result.GetErrorCode();
    error.err_msg = result.GetErrorMsg();
    error.resource_addr = result.GetResourceAddr();
    error.request_id = result.GetXCosRequestId();
    error.trace_id = result.GetXCosTraceId();
    return error;
}

std::string TxCosImpl::Extension(const std::string &localPath) {
    // Only the last path component counts: "dir.v2/file" gives "", "C:\\p\\a.JPG" gives ".JPG",
    // "x." gives "" and "a.tar.gz" gives ".gz".
    const size_t slash = localPath.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? localPath : localPath.substr(slash + 1);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return std::string();
    }
    const std::string ext = name.substr(dot + 1);
    if (ext.empty() || ext.size() > 16) {
        return std::string();
    }
    for (const unsigned char c : ext) {
        // Bytes are read as unsigned char so isalnum gets no negative values; any byte above 0x7f
        // rejects the extension.
        if (c > 0x7f || !std::isalnum(c)) {
            return std::string();
        }
    }
    return "." + ext;
}

std::string TxCosImpl::MakeObjectKey(const std::string &localPath) {
    std::string uuid;
    YqUtils::GenerateUUID(uuid);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Parts are joined without separators: "<uuid><seconds><ext>".
    return uuid + std::to_string(seconds) + Extension(localPath);
}
