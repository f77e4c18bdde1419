/*
 * Sends lifecycle events as JSON posts over HTTPS with libcurl, and uploads the client's log
 * through one monitoring client that every reporter object in the process shares. Init checks the
 * root folder and log name, configures the monitoring client's global and instance settings, and
 * stores the canonical root. UploadLog then packs "<root>/log/<name>" into a ZIP archive beside
 * the log, hands the archive to the monitoring client and blocks until the completion callback
 * fires or a time limit passes. SendEvent does not depend on Init and runs one blocking transfer
 * per call.
 */
#include "YqReporter.h"

#include "YqAppSettings.h"
#include "YqCrashStandIn.h"
#include "ZipFile.h"

#include <curl/curl.h>
#include <json11.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>

namespace YqCom {
namespace {

// One monitoring client per process, shared by every reporter object.
parfait::ParfaitWrapperBase *g_pWrapper = nullptr;
// g_bUploadDone is written only under g_uploadMutex. UploadLog clears it before each request and
// OnLogUploadDone sets it, so the wait's predicate still sees a completion that came before the
// wait began.
std::mutex g_uploadMutex;
std::condition_variable g_uploadCv;
bool g_bUploadDone = false;

// The archive is gone and the result printed before the waiting upload is
// told it finished.
void OnLogUploadDone(const char *path, bool success) {
    // The archive is removed only when the callback names a path. The flag is set either way, so
    // the wait also ends when the upload fails.
    if (path != nullptr && path[0] != '\0') {
        printf("Upload file %s (e: %s).\n", success ? "success" : "error", path);
        std::remove(path);
    }
    {
        std::lock_guard<std::mutex> lock(g_uploadMutex);
        g_bUploadDone = true;
    }
    g_uploadCv.notify_all();
}

// libcurl write callback. The chunk is not zero-ended, hence the %.*s with its length. Returning
// the full byte count matters because any other value makes libcurl abort the transfer.
size_t PrintAnswer(char *data, size_t size, size_t count, void *) {
    const size_t total = size * count;
    printf("Reporter send data result (r: %.*s).\n", static_cast<int>(total), data);
    return total;
}

// Rejects empty, ".", ".." and any name with "/", so the log name cannot leave "<root>/log". For
// example "../x" and "a/b" both fail.
bool IsPlainName(const std::string &name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The canonical root (links followed) when it is the client's own data
// folder, else "": no other folder's log may be packed and sent.
std::string OwnDataRoot(const std::string &root) {
    const std::string data = YqAppSettings::DataFolder();
    std::error_code rootError;
    std::error_code dataError;
    // canonical resolves links and "..", so "/home/u/data/../data" matches "/home/u/data". A path
    // that does not exist sets the error code and is refused.
    const std::filesystem::path canonicalRoot = std::filesystem::canonical(root, rootError);
    const std::filesystem::path canonicalData = std::filesystem::canonical(data, dataError);
    if (data.empty() || rootError || dataError || canonicalRoot != canonicalData) {
        return {};
    }
    return canonicalRoot.string();
}

bool FileExists(const std::string &path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Runs one transfer on a multi handle, sleeping in curl_multi_poll between
// steps. The easy handle's own time-outs bound it.
void Perform(CURL *easy) {
    // Without a multi handle nothing is sent and no response code is printed.
    CURLM *multi = curl_multi_init();
    if (multi == nullptr) {
        return;
    }
    curl_multi_add_handle(multi, easy);
    int running = 1;
    while (running > 0) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            break;
        }
        // Sleeps up to 1000 ms or until the transfer's socket has activity. The poll is skipped
        // once running reaches 0, so the loop ends without a last wait.
        if (running > 0 && curl_multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) {
            break;
        }
    }
    // Stays -1 only when the query itself fails; libcurl reports 0 when no response arrived.
    long code = -1;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    printf("[YqDeamonServer] Response http code: %ld\n", code);
    curl_multi_remove_handle(multi, easy);
    curl_multi_cleanup(multi);
}

} // namespace

std::string YqReporter::EventBody(const std::string &eventKey) {
    // json11 quotes and escapes the key, so open_app becomes "kpi_key": "open_app". Everything
    // else in the body is fixed text.
    return "{\"alive_id\":\"\", \"app_id\": \"\", \"kpi_client\": 15, \"kpi_key\": " + json11::Json(eventKey).dump() +
           ", \"kpi_topic\": \"mivora:crash\", \"token\": \"\"}";
}

void YqReporter::SendEvent(const char *eventKey) {
    // A null key is posted as an empty string. body must outlive Perform, because
    // CURLOPT_POSTFIELDS points at its buffer without copying it.
    const std::string body = EventBody(eventKey != nullptr ? eventKey : "");
    CURL *easy = curl_easy_init();
    if (easy == nullptr) {
        return;
    }
    // The empty Expect header stops libcurl from adding Expect: 100-continue and waiting for the
    // server's go-ahead before it sends the body.
    curl_slist *headers = curl_slist_append(nullptr, "Expect: ");
    headers = curl_slist_append(headers, "Content-Type: application/json");
    const std::string url = "https://" + YqAppSettings::ReportHost() + "/report/alive_information";
    const std::string ca = YqAppSettings::CaBundle();
    // A CA bundle replaces libcurl's default certificate store only when one is configured.
    if (!ca.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, ca.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, PrintAnswer);
    // The whole transfer is capped at kTimeoutSeconds (8 s). The low-speed pair aborts when fewer
    // than kLowSpeedBytes per second flow for kLowSpeedSeconds.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, kTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_POST, 1L);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytes);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kLowSpeedSeconds);
    // With NOSIGNAL, libcurl's time-outs raise no signals in a threaded process.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    // Perform blocks until the transfer ends or times out. The header list and handle are freed
    // only afterwards, because the transfer reads them.
    Perform(easy);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
}

bool YqReporter::Init(const char *rootFolder, const char *logFileName, const char *appVersion, const char *deviceId,
                      const char *userId) {
    const std::string root = rootFolder != nullptr ? rootFolder : "";
    const std::string logName = logFileName != nullptr ? logFileName : "";
    // These decide which file is packed, uploaded and deleted: only a plain
    // file name under an absolute root will do.
    if (root.empty() || root[0] != '/' || !IsPlainName(logName)) {
        printf("Refused the log parameters (-1).\n");
        return false;
    }
    // The canonical form is stored, so UploadLog builds its paths from the resolved folder.
    const std::string dataRoot = OwnDataRoot(root);
    if (dataRoot.empty()) {
        printf("Refused the root folder %s: not the client's data folder (-1).\n", root.c_str());
        return false;
    }
    const std::string uploadFolder = YqAppSettings::Basic("CrashUploadDir");
    // An empty setting leaves the monitoring client's upload folder unchanged.
    if (!uploadFolder.empty()) {
        auto control = parfait::Control();
        control.strUploadFolder = uploadFolder;
        parfait::SetControl(control);
    }
    g_pWrapper = CreateParfaitWrapper(); // an earlier one is replaced, as before
    auto *global = CreateParfaitGlobalEnvBuilder(kMonitorAppId);
    global->SetRootPathName(dataRoot);
    global->SetDid(deviceId != nullptr ? deviceId : "");
    global->SetUid(userId != nullptr ? userId : "");
    global->SetAppVersion(appVersion != nullptr ? appVersion : "");
    global->SetChannel("app_store");
    global->SetHost("monitor.localhost");
    g_pWrapper->InitGlobalEnv(global);
    DestroyParfaitGlobalEnvBuilder(global);
    auto *instance = CreateParfaitEnvBuilder(kMonitorAppId, "instance");
    instance->SetProcessName("MivoraService");
    instance->SetPid(std::to_string(getpid()));
    g_pWrapper->InitInstanceEnv(instance);
    DestroyParfaitEnvBuilder(instance);
    // The members are set only after every check has passed, so a refused Init leaves an earlier
    // root and name in place.
    m_strRoot = dataRoot;
    m_strLogName = logName;
    return true;
}

void YqReporter::Uninit() {
    if (g_pWrapper != nullptr) {
        // The wrapper is shared, so Uninit on any reporter stops uploads for all of them.
        // UploadLog then refuses to run until Init succeeds again.
        DestroyParfaitWrapper(&g_pWrapper);
        g_pWrapper = nullptr;
    }
}

void YqReporter::UploadLog() {
    if (g_pWrapper == nullptr) {
        printf("The apm is not init (null).\n");
        return;
    }
    // For example, root "/home/u/data" and name "app.log" give "/home/u/data/log/app.log" and the
    // archive "/home/u/data/log/app.log.zip".
    const std::string logPath = m_strRoot + "/log/" + m_strLogName;
    const std::string zipPath = logPath + ".zip";
    ZipFile(logPath, zipPath);
    // The decision to go on rests on the archive existing as a regular file, not on ZipFile's
    // result.
    if (!FileExists(zipPath)) {
        printf("The log file is not exists (-1).\n ");
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_uploadMutex);
        // The flag is cleared before the request, so a completion reported during UploadCustomFile
        // is still seen by the wait below.
        g_bUploadDone = false;
    }
    parfait::CustomFileUploadRequest request;
    request.fileType = 32;
    request.callback = OnLogUploadDone;
    request.path = zipPath;
    request.flag = true;
    g_pWrapper->UploadCustomFile(request);

    // The wait bound comes from the UploadLogWaitMs setting, or 60000 ms (kDefaultUploadLogWaitMs)
    // when that is not set.
    const int waitMs = YqAppSettings::BasicPositive("UploadLogWaitMs", kDefaultUploadLogWaitMs);
    std::unique_lock<std::mutex> lock(g_uploadMutex);
    // The predicate form checks the flag before the first sleep and after every wakeup. After a
    // time-out the upload may still finish, and its callback then removes the archive.
    if (!g_uploadCv.wait_for(lock, std::chrono::milliseconds(waitMs), [] { return g_bUploadDone; })) {
        printf("The log upload did not finish in time (-1).\n");
    }
    // The flag is left false, so the next UploadLog starts from a clear state.
    g_bUploadDone = false;
}

} // namespace YqCom
