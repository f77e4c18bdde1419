/*
 * Keeps per-source bookkeeping for uploads: the running tasks grouped by the user each started
 * under, the caller's progress and result callbacks, and the successes no callback took, saved as
 * JSON in a per-user cache folder. An upload gets its handlers from GetCallbacks and is listed
 * through AddUploadingTask. Those handlers lead into OnProgress and OnResult, which copy the
 * matching callback under the mutex and call it after unlocking. Every method that reads or writes
 * the kept records first runs EnsureLoadedLocked, which swaps in the logged-in user's records when
 * the user id has changed. TakeUninformFiles hands a source's records out once and rewrites the
 * file without them.
 */
#include "YqCosManager.h"

#include "Cache.h"
#include "YqAtomicFile.h"
#include "YqLogDef.h"
#include "YqUtils.h"

#include <json11.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// Asks for a load factor of 1 and at least 8 buckets; each map here gets this, including each
// user's running map and the temporary records in KeepLocked.
template <typename Map> void Prepare(Map &map) {
    map.max_load_factor(1.0f);
    map.rehash(8);
}

// A result of 0 is read everywhere in this file as "nobody logged in".
int UserId() {
    return Cache::GetInstance()->GetInt("YqLoginCache.nLumoUserId");
}

// Only non-empty text that from_chars takes whole as unsigned decimal passes: "1024" gives 1024,
// while "", "12a", " 12", "-5" and values past uint64_t's range fail.
bool ParseSize(const std::string &text, uint64_t &out) {
    const char *end = text.data() + text.size();
    const auto parsed = std::from_chars(text.data(), end, out);
    return !text.empty() && parsed.ec == std::errc() && parsed.ptr == end;
}

} // namespace

YqCosManager::YqCosManager() {
    Prepare(m_mapUploading);
    Prepare(m_mapUninform);
    Prepare(m_mapResultCallbacks);
    Prepare(m_mapProgressCallbacks);
    // Both handlers capture this, so they must not run after the manager is destroyed.
    m_progressHandler = [this](uint64_t transferred, uint64_t total, void *userData) {
        OnProgress(transferred, total, userData);
    };
    m_doneHandler = [this](const std::shared_ptr<qcloud_cos::AsyncContext> &context, void *userData) {
        OnDone(context, userData);
    };
    GetLocalUninformFile();
}

YqCosManager::~YqCosManager() = default;

// A user switch is noticed lazily, only when some locked call reaches here: with user 5 loaded and
// user 7 now logged in, 5's records are saved to 5's file and dropped, then 7's file is read.
void YqCosManager::EnsureLoadedLocked() {
    const int userId = UserId();
    if (m_bLoaded && userId == m_nUserId) {
        return;
    }
    if (m_bLoaded) {
        // A logout or another login: the records so far stay in their
        // owner's file, where that user's next login reads them again.
        SaveLocked();
        m_mapUninform.clear();
        m_strFilePath.clear();
        m_nUserId = 0;
        m_bLoaded = false;
    }
    if (userId == 0) {
        return; // before login no user folder is read or written
    }
    // The manager counts as loaded before the read, so a missing or unreadable file leaves the
    // records empty and is not read again on every call.
    m_strFilePath = FilePathOf(userId);
    m_nUserId = userId;
    m_bLoaded = true;
    LoadLocked();
}

// For user 42 this is the cache folder + "/42/CosUninformFile.json"; it takes no lock.
std::string YqCosManager::FilePathOf(int userId) {
    std::string folder;
    YqUtils::GetSystemCacheFolderAddress(folder);
    return folder + "/" + std::to_string(userId) + "/" + kFileName;
}

std::string YqCosManager::FilePath() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    return m_strFilePath;
}

// The progress and done handlers are shared by all uploads; only the result handler is bound to
// userId.
void YqCosManager::GetCallbacks(YqCosCallbackSet &set, int userId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    // The result goes to the user the upload started under, whoever is
    // logged in when it ends.
    set.resultHandler = [this, userId](const YqCosUploadFileInfo &info, const YqCosErrorInfo &result) {
        OnResult(userId, info, result);
    };
    set.progressHandler = m_progressHandler;
    set.doneHandler = m_doneHandler;
}

// The pointer is valid only while the mutex is held. A list emptied by removals stays in the map,
// so a non-null result can be an empty list.
std::list<YqCosUploadFileInfo> *YqCosManager::FindRunningLocked(int userId, YqCosUploadSource source) {
    const auto user = m_mapUploading.find(userId);
    if (user == m_mapUploading.end()) {
        return nullptr;
    }
    const auto it = user->second.find(source);
    return it == user->second.end() ? nullptr : &it->second;
}

void YqCosManager::AddUploadingTask(YqCosUploadSource source, const YqCosUploadFileInfo &info) {
    AddUploadingTask(source, info, UserId());
}

// Duplicates are not checked; because list::remove drops every record equal by source and
// file_flag, one removal clears them all.
void YqCosManager::AddUploadingTask(YqCosUploadSource source, const YqCosUploadFileInfo &info, int userId) {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto user = m_mapUploading.find(userId);
    if (user == m_mapUploading.end()) {
        user = m_mapUploading.emplace(userId, RunningMap()).first;
        Prepare(user->second);
    }
    user->second[source].push_back(info);
}

// This looks only under the logged-in user, so another user's task stays listed until OnResult
// removes it under its starter.
void YqCosManager::RemoveUploadingTask(const YqCosUploadFileInfo &info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (auto *running = FindRunningLocked(UserId(), info.source)) {
        running->remove(info);
    }
}

// Returns false only when this user and source never had a task; after the last task ends it
// returns true with an empty list.
bool YqCosManager::GetUploadingTasks(YqCosUploadSource source, std::list<YqCosUploadFileInfo> &out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto *running = FindRunningLocked(UserId(), source);
    if (running == nullptr) {
        return false;
    }
    out = *running;
    return true;
}

// Matches by source and file_flag across users. With flag "a" running under users 3 and 7, current
// user 7 gives false, current user 9 gives true, and an unlisted flag gives false.
bool YqCosManager::IsAnotherUsersUpload(const YqCosUploadFileInfo &info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const int current = UserId();
    bool others = false;
    for (const auto &user : m_mapUploading) {
        const auto it = user.second.find(info.source);
        if (it == user.second.end() || std::find(it->second.begin(), it->second.end(), info) == it->second.end()) {
            continue;
        }
        if (user.first == current) {
            return false;
        }
        others = true;
    }
    return others;
}

void YqCosManager::SetProgressCallback(YqCosUploadSource source, YqCosProgressCallback callback) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mapProgressCallbacks[source] = std::move(callback);
}

// An empty callback still makes an entry, which OnResult treats differently from no entry.
void YqCosManager::SetResultCallback(YqCosUploadSource source, YqCosResultCallback callback) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_mapResultCallbacks[source] = std::move(callback);
}

// The name is taken from file_path after its last '/': "/tmp/a/b.png" gives "b.png", a path
// without '/' is kept whole, and a trailing '/' gives "".
YqCosUninformFileInfo YqCosManager::ToUninformFile(const YqCosUploadFileInfo &info) {
    YqCosUninformFileInfo file;
    file.source = static_cast<int32_t>(info.source);
    file.file_size = info.file_size;
    file.file_flag = info.file_flag;
    file.remote_url = info.remote_url;
    const size_t slash = info.file_path.rfind('/');
    file.file_name = slash == std::string::npos ? info.file_path : info.file_path.substr(slash + 1);
    return file;
}

void YqCosManager::AddUninformFileLocked(YqCosUploadSource source, const YqCosUploadFileInfo &info) {
    m_mapUninform[source].push_back(ToUninformFile(info));
}

// The record stays in memory until the next save: TakeUninformFiles, SaveLocalUninformFile,
// KeepLocked or a user switch.
void YqCosManager::AddUninformFile(YqCosUploadSource source, const YqCosUploadFileInfo &info) {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    AddUninformFileLocked(source, info);
}

// With no entry for the source, the call returns false and the file is left untouched.
bool YqCosManager::TakeUninformFiles(YqCosUploadSource source, std::vector<YqCosUninformFileInfo> &out) {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    const auto it = m_mapUninform.find(source);
    if (it == m_mapUninform.end()) {
        return false;
    }
    out = it->second;
    m_mapUninform.erase(it);
    SaveLocked();
    return true;
}

// When the same user is already loaded, this does not read the file again.
void YqCosManager::GetLocalUninformFile() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
}

void YqCosManager::SaveLocalUninformFile() {
    std::lock_guard<std::mutex> lock(m_mutex);
    EnsureLoadedLocked();
    SaveLocked();
}

void YqCosManager::LoadLocked() {
    YQ_LOG_INFO("%s", m_strFilePath.c_str());
    ReadRecords(m_strFilePath, m_mapUninform);
}

// With no user loaded, the path is empty and nothing is written.
void YqCosManager::SaveLocked() {
    if (!m_strFilePath.empty()) {
        WriteRecords(m_strFilePath, m_mapUninform);
    }
}

// Merges into records: a source found in the file replaces that source's entry, and the others
// stay. A missing file, bad JSON or no "data" array change nothing.
void YqCosManager::ReadRecords(const std::string &path, UninformMap &records) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::string err;
    const json11::Json root = json11::Json::parse(text.str(), err);
    if (!root["data"].is_array()) {
        return;
    }
    for (const json11::Json &group : root["data"].array_items()) {
        if (!group["file_info_list"].is_array()) {
            // The first group without a list ends the read, so later groups are dropped while
            // earlier ones are kept.
            break;
        }
        const int32_t source = group["source"].is_number() ? group["source"].int_value() : 0;
        std::vector<YqCosUninformFileInfo> files;
        for (const json11::Json &item : group["file_info_list"].array_items()) {
            YqCosUninformFileInfo info;
            info.source = source;
            info.file_flag = item["file_flag"].string_value();
            info.file_name = item["file_name"].string_value();
            info.remote_url = item["remote_url"].string_value();
            // The size is stored as text. A JSON number here has an empty string_value, so it
            // fails and becomes 0.
            if (!ParseSize(item["file_size"].string_value(), info.file_size)) {
                info.file_size = 0;
                YQ_LOG_WARN("file_size of [%s] is not decimal text; kept as 0", info.file_flag.c_str());
            }
            files.push_back(info);
        }
        records[YqCosUploadSource(source)] = files;
    }
}

void YqCosManager::WriteRecords(const std::string &path, const UninformMap &records) {
    json11::Json::array groups;
    for (const auto &entry : records) {
        json11::Json::array files;
        for (const auto &info : entry.second) {
            files.push_back(json11::Json::object{{"file_flag", info.file_flag},
                                                 {"file_name", info.file_name},
                                                 {"file_size", std::to_string(info.file_size)},
                                                 {"remote_url", info.remote_url}});
        }
        groups.push_back(json11::Json::object{{"source", static_cast<int>(entry.first)}, {"file_info_list", files}});
    }
    // The user's folder is made private when it is missing; the file is
    // replaced in one step so a crash never leaves half of it.
    const std::string folder = path.substr(0, path.rfind('/'));
    std::error_code ec;
    // Only a folder made here is chmodded; an existing folder keeps its mode.
    if (!std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec || ::chmod(folder.c_str(), 0700) != 0) {
            YQ_LOG_WARN("cannot create the folder of %s", kFileName);
        }
    }
    if (!YqAtomicFile::Write(path, json11::Json(json11::Json::object{{"data", groups}}).dump())) {
        YQ_LOG_WARN("cannot write %s", kFileName);
    }
}

// userData must point to the upload's YqCosUploadFileInfo while the transfer runs. Only a copy
// gets uploaded set, and total is ignored.
void YqCosManager::OnProgress(uint64_t transferred, uint64_t, void *userData) {
    if (userData == nullptr) {
        return;
    }
    YqCosUploadFileInfo copy = *static_cast<const YqCosUploadFileInfo *>(userData);
    copy.uploaded = transferred;
    YqCosProgressCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_mapProgressCallbacks.find(copy.source);
        if (it != m_mapProgressCallbacks.end()) {
            callback = it->second;
        }
    }
    // Called outside the lock, so the callback may itself set callbacks without deadlocking.
    if (callback) {
        callback(copy);
    }
}

// Upload started under user 3 while user 8 is loaded: 3's file is read into a temporary map, the
// record is appended, and the file is written back. Started before login (0) with nobody loaded:
// the record stays in memory only.
void YqCosManager::KeepLocked(int userId, const YqCosUploadFileInfo &info) {
    if (userId == 0 || (m_bLoaded && userId == m_nUserId)) {
        AddUninformFileLocked(info.source, info);
        SaveLocked();
        return;
    }
    // Another user has logged in since the upload started: the starter's
    // file gets the record, read at that user's next login, and the loaded
    // records stay the logged-in user's.
    UninformMap records;
    Prepare(records);
    const std::string path = FilePathOf(userId);
    ReadRecords(path, records);
    records[info.source].push_back(ToUninformFile(info));
    WriteRecords(path, records);
}

void YqCosManager::OnResult(const YqCosUploadFileInfo &info, const YqCosErrorInfo &result) {
    OnResult(UserId(), info, result);
}

// The running task always leaves first. Then, with no entry for the source, even a success is
// dropped; an empty callback keeps a success on disk and drops a failure; a set callback gets the
// result and nothing is kept.
void YqCosManager::OnResult(int userId, const YqCosUploadFileInfo &info, const YqCosErrorInfo &result) {
    YqCosResultCallback callback;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        EnsureLoadedLocked();
        if (auto *running = FindRunningLocked(userId, info.source)) {
            running->remove(info);
        }
        const auto it = m_mapResultCallbacks.find(info.source);
        if (it == m_mapResultCallbacks.end()) {
            return; // nobody asked for this source's results
        }
        callback = it->second;
        if (!callback) {
            if (result.is_succ) {
                KeepLocked(userId, info);
            }
            return;
        }
    }
    callback(info, result);
}

// Ignores its arguments; results reach the caller only through OnResult.
void YqCosManager::OnDone(const std::shared_ptr<qcloud_cos::AsyncContext> &, void *) {}
