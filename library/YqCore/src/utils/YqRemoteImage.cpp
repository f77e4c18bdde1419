/*
 * Turns an http(s) image address into a checked local file in the cache folder. Resolve refuses
 * bad addresses, joins a download already pending for the same address, or returns a copy that
 * FindCached still accepts. Otherwise it registers the caller's apply in the process-wide
 * PendingDownloads map and queues a DownloadTask on the business manager's OBS queue. That task's
 * Run calls Download on the worker, which fills a uniquely named part file under SizeCap's byte
 * limit, checks it, and renames it onto CachePath. Run then ends the entry through Finish and
 * hands every waiting apply the same result.
 */
#include "YqRemoteImage.h"

#include "YqBusinessManager.h"
#include "YqHttp.h"
#include "YqImage.h"
#include "YqLogDef.h"
#include "YqRedact.h"
#include "YqUtils.h"

#include <QCoreApplication>
#include <QThread>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Lowercases byte by byte, so the result keeps the input's length and indices; IsAcceptedUrl
// relies on that to use offsets found in the lowered copy on the original text.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Gives 64 lowercase hex characters, two per SHA-256 byte with the high nibble first, or an empty
// string when hashing fails, which CachePath treats as no path.
std::string Sha256Hex(const std::string &text) {
    unsigned char digest[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr) != 1) {
        return std::string();
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0xF];
    }
    return hex;
}

// False when no QCoreApplication exists, so without one Download never refuses on this ground.
bool OnQtMainThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return app != nullptr && QThread::currentThread() == app->thread();
}

// Aborts a transfer once more than the cap has arrived.
class SizeCap : public YqHttpCallback {
public:
    explicit SizeCap(YqHttp &http) : m_http(http) {}
    // Progress is compared with the cap as bytes arrive. PauseDownload is only asked for here, and
    // Download still rejects the file through Exceeded even when DownloadToFile reports success.
    void OnProgress(void *, double, double dNow) override {
        if (dNow > double(YqRemoteImage::kMaxBytes)) {
            m_bExceeded = true;
            m_http.PauseDownload();
        }
    }
    bool Exceeded() const { return m_bExceeded; }

private:
    YqHttp &m_http;
    bool m_bExceeded = false;
};

// The downloads of Resolve in flight, by address, with the applies that wait
// for each.
class PendingDownloads {
public:
    static PendingDownloads &Get() {
        static PendingDownloads *pending = new PendingDownloads(); // queued tasks may end at exit
        return *pending;
    }
    // Adds apply to the address's pending download, when there is one.
    bool JoinExisting(const std::string &url, const YqRemoteImage::Apply &apply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_waiters.find(url);
        if (it == m_waiters.end()) {
            return false;
        }
        it->second.push_back(apply);
        return true;
    }
    // Adds apply; true when the address had no pending download, so that the
    // caller starts it.
    bool Join(const std::string &url, const YqRemoteImage::Apply &apply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // try_emplace creates an empty waiter list only when the address is absent, and
        // inserted.second tells the caller that it created it. A caller that lost a race since
        // JoinExisting simply joins the other download.
        const auto inserted = m_waiters.try_emplace(url);
        inserted.first->second.push_back(apply);
        return inserted.second;
    }
    // Ends the address's download; its waiters go to the caller.
    std::vector<YqRemoteImage::Apply> Finish(const std::string &url) {
        std::vector<YqRemoteImage::Apply> waiters;
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_waiters.find(url);
        if (it != m_waiters.end()) {
            // The waiters are moved out and the entry erased under the lock. Run calls them after
            // the lock is released, so an apply may call Resolve for the same address without
            // deadlocking, which then starts a fresh download.
            waiters.swap(it->second);
            m_waiters.erase(it);
        }
        return waiters;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, std::vector<YqRemoteImage::Apply>> m_waiters;
};

// One queued download. A task that its queue drops unrun ends the address's
// entry too, so that a later Resolve starts a new download.
class DownloadTask {
public:
    explicit DownloadTask(std::string url) : m_url(std::move(url)) {}
    ~DownloadTask() {
        if (!m_bFinished) {
            PendingDownloads::Get().Finish(m_url);
        }
    }
    DownloadTask(const DownloadTask &) = delete;
    DownloadTask &operator=(const DownloadTask &) = delete;

    void Run() {
        std::string copy;
        const bool ok = YqRemoteImage::Download(m_url, copy);
        // Set before Finish so the destructor does not call Finish again, which would erase an
        // entry that a newer Resolve created for the same address after this one ended.
        m_bFinished = true;
        // Every apply that joined up to this moment gets the same result. copy stays empty when ok
        // is false, because Download fills path only on success.
        for (const YqRemoteImage::Apply &apply : PendingDownloads::Get().Finish(m_url)) {
            if (apply) {
                apply(ok, copy);
            }
        }
    }

private:
    const std::string m_url;
    bool m_bFinished = false;
};

} // namespace

bool YqRemoteImage::IsAcceptedUrl(const std::string &value) {
    const std::string lower = Lower(value);
    size_t rest = 0;
    if (lower.rfind("https://", 0) == 0) {
        rest = 8;
    } else if (lower.rfind("http://", 0) == 0) {
        rest = 7;
    } else {
        return false;
    }
    if (rest >= value.size() || value[rest] == '/' || value.find("..") != std::string::npos) {
        return false;
    }
    return std::none_of(value.begin(), value.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7F; });
}

// The same address text always maps to the same file, folder + "/remote_image_" + 64 hex
// characters. Addresses that differ only in letter case hash to different files.
std::string YqRemoteImage::CachePath(const std::string &url) {
    if (!IsAcceptedUrl(url)) {
        return std::string();
    }
    std::string folder;
    YqUtils::GetSystemCacheFolderAddress(folder);
    const std::string hash = Sha256Hex(url);
    if (folder.empty() || hash.empty()) {
        return std::string();
    }
    return folder + "/remote_image_" + hash;
}

bool YqRemoteImage::FindCached(const std::string &url, std::string &path) {
    const std::string candidate = CachePath(url);
    std::error_code ec;
    // With an error code, file_size reports failure through ec, which is tested after it; an empty
    // or unreadable file counts as no copy.
    if (candidate.empty() || !fs::is_regular_file(candidate, ec) || fs::file_size(candidate, ec) == 0 || ec) {
        return false;
    }
    if (!YqImage::IsWholePicture(candidate.c_str())) {
        YQ_LOG_WARN("<<< [RemoteImage] cached copy is no picture, removed: %s", YqRedact::Url(url).c_str());
        fs::remove(candidate, ec);
        return false;
    }
    path = candidate;
    return true;
}

bool YqRemoteImage::Download(const std::string &url, std::string &path) {
    const std::string target = CachePath(url);
    if (target.empty()) {
        YQ_LOG_WARN("<<< [RemoteImage] refused image address: %s", YqRedact::Url(url).c_str());
        return false;
    }
    if (OnQtMainThread()) {
        YQ_LOG_ERROR("<<< [RemoteImage] download refused on the main thread: %s", YqRedact::Url(url).c_str());
        return false;
    }
    std::error_code ec;
    fs::create_directories(fs::path(target).parent_path(), ec);
    // A unique part file per download, renamed into place only when complete.
    static std::atomic<unsigned> counter{0};
    // The counter gives every call its own part file ("<hash>.part1", "<hash>.part2"), so two
    // downloads of one address never write the same file.
    const std::string part = target + ".part" + std::to_string(++counter);
    YqHttp http;
    http.SetTimeout(kTimeoutSeconds);
    SizeCap cap(http);
    http.SetCallback(&cap, nullptr);
    const bool transferred = http.DownloadToFile(url.c_str(), part.c_str());
    const int status = http.GetStatusCode();
    const uintmax_t size = fs::file_size(part, ec);
    // Size is checked again after the transfer because SizeCap only sees what the progress
    // callbacks report. Any failing condition removes the part file and leaves no copy.
    const bool ok = transferred && status == 200 && !cap.Exceeded() && !ec && size > 0 && size <= uintmax_t(kMaxBytes);
    if (!ok) {
        fs::remove(part, ec);
        YQ_LOG_WARN("<<< [RemoteImage] download failed, status = %d, oversized = %d: %s", status,
                    cap.Exceeded() ? 1 : 0, YqRedact::Url(url).c_str());
        return false;
    }
    if (!YqImage::IsWholePicture(part.c_str())) {
        fs::remove(part, ec);
        YQ_LOG_WARN("<<< [RemoteImage] download is no picture, %llu bytes: %s", static_cast<unsigned long long>(size),
                    YqRedact::Url(url).c_str());
        return false;
    }
    // rename places the finished file at target in one step; if it fails, the part file is removed
    // and no path is given.
    fs::rename(part, target, ec);
    if (ec) {
        fs::remove(part, ec);
        return false;
    }
    path = target;
    return true;
}

// A pending download is joined before the cache is read, so callers arriving during a fetch wait
// for its result. If another thread registers the address between JoinExisting and Join, Join
// returns false and this apply waits for that download, so Resolve never queues two tasks for one
// address at once.
YqRemoteImage::Result YqRemoteImage::Resolve(const std::string &url, std::string &path, const Apply &apply) {
    if (!IsAcceptedUrl(url)) {
        YQ_LOG_WARN("<<< [RemoteImage] only http(s) image addresses are used, refused: %s", YqRedact::Url(url).c_str());
        return REFUSED;
    }
    if (PendingDownloads::Get().JoinExisting(url, apply)) {
        return PENDING;
    }
    if (FindCached(url, path)) {
        return READY;
    }
    YqBusinessManager *business = YqBusinessManager::GetInstance();
    // Returning before Join leaves no waiter entry behind, so a later call can still start the
    // download.
    if (business == nullptr) {
        YQ_LOG_WARN("<<< [RemoteImage] no business queue, image not fetched");
        return REFUSED;
    }
    if (PendingDownloads::Get().Join(url, apply)) {
        // The task is held by shared_ptr so that the queued lambda can be copied. If the last copy
        // is destroyed without running, DownloadTask's destructor ends the entry.
        auto task = std::make_shared<DownloadTask>(url);
        business->AddOBSExecuteTask([task] { task->Run(); }, "YqRemoteImage::Download", YqCommonDef::TASK_EXEC_ALWAYS);
    }
    return PENDING;
}
