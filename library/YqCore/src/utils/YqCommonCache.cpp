/*
 * Persists the login record and holds process-wide start-up state. SetLoginCache serializes the
 * login keys listed in kLoginMembers with jansson, in table order, and writes them atomically to
 * login.dat in the cache folder. InitLoginCache reads that file back through a guarded read and
 * restores only members of the expected JSON type. ClearLoginCache drops the login, beauty and
 * background key families and deletes the file. Setting-config calls check that the JSON parses
 * and hand it to YqSettingConfigCache, while the welcome record, start parameters and copy flag
 * are plain fields of the singleton.
 */
#include "YqCommonCache.h"

#include "Cache.h"
#include "YqAtomicFile.h"
#include "YqLogDef.h"
#include "YqSettingConfigCache.h"

#include <jansson.h>
#include <json11.hpp>
#include <util/platform.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

// Double-checked creation: the atomic pointer serves the common case without locking, and the
// mutex only serializes the first creation.
std::mutex g_createMutex;
std::atomic<YqCommonCache *> g_instance{nullptr};

const char *const kCacheFolder = "Mivora/cache";
const char *const kLoginFile = "login.dat";

// Selects which cache getter, jansson constructor and json11 type check each member uses.
enum class MemberType { String, Bool, Int };

struct LoginMember {
    const char *json;
    const char *key;
    MemberType type;
};

// In the order in which the record is written.
const LoginMember kLoginMembers[] = {
    {"openid", "YqLoginCache.strOpenid", MemberType::String},
    {"userid", "YqLoginCache.strUserId", MemberType::String},
    {"unionid", "YqLoginCache.strUnionId", MemberType::String},
    {"nickname", "YqLoginCache.strNickname", MemberType::String},
    {"headimg", "YqLoginCache.strHeadImg", MemberType::String},
    {"phone", "YqLoginCache.strPhoneNumber", MemberType::String},
    {"city", "YqLoginCache.strCity", MemberType::String},
    {"country", "YqLoginCache.strCountry", MemberType::String},
    {"corpid", "YqLoginCache.corpId", MemberType::String},
    {"appid", "YqLoginCache.strAppId", MemberType::String},
    {"province", "YqLoginCache.strProvince", MemberType::String},
    {"token", "YqLoginCache.strToken", MemberType::String},
    {"isteacher", "YqLoginCache.bIsTeacher", MemberType::Bool},
    {"issetpassword", "YqLoginCache.bIsSetPassword", MemberType::Bool},
    {"isbindwx", "YqLoginCache.bIsBindWx", MemberType::Bool},
    {"isbindphone", "YqLoginCache.bIsBindPhone", MemberType::Bool},
    {"isverified", "YqLoginCache.bIsVerified", MemberType::Bool},
    {"istraining", "YqLoginCache.bIsTraining", MemberType::Bool},
    {"sex", "YqLoginCache.nSex", MemberType::Int},
    {"language", "YqLoginCache.nLanguage", MemberType::Int},
    {"lumouserid", "YqLoginCache.nLumoUserId", MemberType::Int},
};

// Families that a log-out drops, in this order.
const char *const kLogoutFamilies[] = {
    "YqLoginCache.",
    "YqBeautyEffectConfigCache.",
    "YqBeautyFilterConfigCache.",
    "YqBeautyVirtualImageConfigCache.",
    "YqVirtualBgConfigCache.",
    "YqVirtualBgLocalCache.",
    "YqBeautyConfigCache.",
};

// Drops the jansson reference, so early returns free the record.
struct JsonDeleter {
    void operator()(json_t *json) const { json_decref(json); }
};
using JsonPtr = std::unique_ptr<json_t, JsonDeleter>;

// The text from json_dumps is released with free.
struct TextDeleter {
    void operator()(char *text) const { std::free(text); }
};
using TextPtr = std::unique_ptr<char, TextDeleter>;

// The final json_null is reached only for a type value outside the enum.
json_t *MemberValue(Cache *cache, const LoginMember &member) {
    switch (member.type) {
    case MemberType::String: {
        json_t *text = json_string(cache->GetString(member.key).c_str());
        // Text that is not UTF-8 cannot be written: the member stays, empty.
        return text != nullptr ? text : json_string("");
    }
    case MemberType::Bool:
        return json_boolean(cache->GetBool(member.key));
    case MemberType::Int:
        return json_integer(cache->GetInt(member.key));
    }
    return json_null();
}

// The record's text with its members in the table's order.
TextPtr LoginRecordText(Cache *cache) {
    // Any failure to build the record or add a member returns null, which SetLoginCache logs as a
    // failed save.
    const JsonPtr record(json_object());
    if (!record) {
        return nullptr;
    }
    for (const auto &member : kLoginMembers) {
        if (json_object_set_new(record.get(), member.json, MemberValue(cache, member)) != 0) {
            return nullptr;
        }
    }
    // JSON_PRESERVE_ORDER keeps insertion order, which is the table's order; JSON_COMPACT drops
    // whitespace.
    return TextPtr(json_dumps(record.get(), JSON_PRESERVE_ORDER | JSON_COMPACT));
}

// Closes a descriptor when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    // A negative descriptor, from a failed open, is never closed.
    ~FileDescriptor() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int Get() const { return m_fd; }

private:
    const int m_fd;
};

enum class ReadResult { Ok, Unreadable, Refused };

// The record's text, read only from a regular file of at most the cap that
// the path names itself: a link is not followed, and a FIFO or a device is
// never read from (the non-blocking open returns at once for a FIFO without
// a writer). why names a refusal.
ReadResult ReadLoginRecord(const std::string &path, std::string &text, const char *&why) {
    // O_NOFOLLOW makes open fail with ELOOP on a symbolic link, O_NONBLOCK keeps a FIFO from
    // blocking, and O_CLOEXEC keeps the descriptor out of child processes.
    const FileDescriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.Get() < 0) {
        why = "a link";
        // Only ELOOP counts as a refusal; other open errors are Unreadable, and the caller stays
        // silent about them.
        return errno == ELOOP ? ReadResult::Refused : ReadResult::Unreadable;
    }
    struct stat info {};
    if (fstat(file.Get(), &info) != 0) {
        return ReadResult::Unreadable;
    }
    // Directories, FIFOs and devices are refused before any read.
    if (!S_ISREG(info.st_mode)) {
        why = "not a regular file";
        return ReadResult::Refused;
    }
    why = "over the size bound";
    // The cap is 1,048,576 bytes, and a file of exactly that size passes.
    if (info.st_size > YqCommonCache::kMaxLoginRecordBytes) {
        return ReadResult::Refused;
    }
    // The file may grow while it is read: the bound holds for what is read.
    char chunk[16384];
    // Reads until end of file, retrying any read interrupted by a signal.
    for (;;) {
        const ssize_t n = read(file.Get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return ReadResult::Unreadable;
        }
        if (n == 0) {
            return ReadResult::Ok;
        }
        // Checked before appending, so text never exceeds the cap even if the file grew after
        // fstat.
        if (text.size() + static_cast<size_t>(n) > static_cast<size_t>(YqCommonCache::kMaxLoginRecordBytes)) {
            return ReadResult::Refused;
        }
        text.append(chunk, static_cast<size_t>(n));
    }
}

// A value of the wrong type, or a member missing from the record (json11 then yields null), leaves
// the cache key unchanged. Numbers go through int_value, so 2.7 stores 2.
void ApplyMember(Cache *cache, const LoginMember &member, const json11::Json &value) {
    switch (member.type) {
    case MemberType::String:
        if (value.is_string()) {
            cache->Set(member.key, value.string_value());
        }
        break;
    case MemberType::Bool:
        if (value.is_bool()) {
            cache->Set(member.key, value.bool_value());
        }
        break;
    case MemberType::Int:
        if (value.is_number()) {
            cache->Set(member.key, value.int_value());
        }
        break;
    }
}

} // namespace

YqCommonCache *YqCommonCache::GetInstance() {
    // The acquire load pairs with the release store, so a thread that sees the pointer also sees
    // the constructed object.
    YqCommonCache *instance = g_instance.load(std::memory_order_acquire);
    if (instance == nullptr) {
        std::lock_guard<std::mutex> lock(g_createMutex);
        // Checked again under the lock, because another thread may have created the instance in
        // the meantime.
        instance = g_instance.load(std::memory_order_relaxed);
        if (instance == nullptr) {
            instance = new YqCommonCache(); // lives until the process ends
            g_instance.store(instance, std::memory_order_release);
        }
    }
    return instance;
}

YqCommonCache::YqCommonCache() = default;

YqCommonCache::~YqCommonCache() = default;

std::string YqCommonCache::LoginFilePath() {
    char buf[1024] = {0};
    // One byte is held back so the buffer stays terminated. An empty result also counts as
    // failure.
    if (os_get_config_path(buf, sizeof(buf) - 1, kCacheFolder) <= 0 || buf[0] == '\0') {
        YQ_LOG_ERROR("获取目录路径[%s]失败.", kCacheFolder);
        return {};
    }
    return std::string(buf) + "/" + kLoginFile;
}

void YqCommonCache::InitLoginCache() {
    const std::string path = LoginFilePath();
    // A missing file is the normal first-run case and is not logged.
    if (path.empty() || !os_file_exists(path.c_str())) {
        return;
    }
    std::string text;
    const char *why = "";
    const ReadResult read = ReadLoginRecord(path, text, why);
    if (read == ReadResult::Refused) {
        // Treated as no record: the login view is shown.
        YQ_LOG_WARN("login record [%s] refused: %s", path.c_str(), why);
        return;
    }
    // Unreadable files and empty text change nothing and log nothing.
    if (read != ReadResult::Ok || text.empty()) {
        return;
    }
    std::string err;
    const json11::Json record = json11::Json::parse(text, err);
    // Valid JSON that is not an object, such as an array, is ignored.
    if (!record.is_object()) {
        return;
    }
    Cache *cache = Cache::GetInstance();
    // Members are applied one by one, so a partly valid record still restores its valid members.
    for (const auto &member : kLoginMembers) {
        ApplyMember(cache, member, record[member.json]);
    }
}

void YqCommonCache::SetLoginCache() {
    const std::string path = LoginFilePath();
    if (path.empty()) {
        return;
    }
    // A null text, meaning building the record failed, skips the write and only logs.
    const TextPtr json = LoginRecordText(Cache::GetInstance());
    // The record holds the login token: owner-only, and replaced in one step
    // so that a crash never leaves a half-written record behind.
    if (!json || !YqAtomicFile::Write(path, json.get(), 0600)) {
        YQ_LOG_ERROR("缓存文件[%s]保存失败.", path.c_str());
    }
}

void YqCommonCache::ClearLoginCache() {
    Cache *cache = Cache::GetInstance();
    // Removes every key under each prefix. The in-memory keys are cleared even when the file is
    // missing or cannot be deleted.
    for (const char *family : kLogoutFamilies) {
        cache->RemoveType(family);
    }
    const std::string path = LoginFilePath();
    if (!path.empty() && os_file_exists(path.c_str())) {
        // The unlink result is not checked.
        os_unlink(path.c_str());
    }
}

void YqCommonCache::SetSettingConfig(const std::string &strSettingJson) {
    std::string err;
    const json11::Json json = json11::Json::parse(strSettingJson, err);
    // Only checks that the text parses. The original string, not the parsed value, is passed on.
    if (json.is_null()) {
        YQ_LOG_ERROR("read setting history fail, json parse error: [%s]!", err.c_str());
        return;
    }
    YqSettingConfigCache::SetSettingConfig(strSettingJson);
}

void YqCommonCache::GetSettingConfigJson(std::string &strOut) {
    YqSettingConfigCache::GetSettingConfigJson(strOut);
}

void YqCommonCache::SetWelcomeCache(const YqWelcomeCache &welcome) {
    m_welcomeCache = welcome;
}

const YqWelcomeCache &YqCommonCache::GetWelcomeCache() const {
    return m_welcomeCache;
}

void YqCommonCache::SetStartAppParams(const std::vector<std::string> &params) {
    // Passing back the vector returned by GetStartAppParamsConst does nothing.
    if (&params != &m_vecStartAppParams) {
        m_vecStartAppParams = params;
    }
}

const std::vector<std::string> &YqCommonCache::GetStartAppParamsConst() const {
    return m_vecStartAppParams;
}

void YqCommonCache::SetHasCopyInsideFlag(bool bHasCopyInside) {
    m_bHasCopyInside = bHasCopyInside;
}

bool YqCommonCache::GetHasCopyInsideFlag() const {
    return m_bHasCopyInside;
}
