/*
 * Keeps the client's persistent settings as two INI handles, one for the application file and one
 * for the user file, plus JSON side files kept in the same folder. Init must run first: it finds
 * the folder, loads both INI files (filling in missing defaults), primes the upload-fail cache and
 * only then sets the live-room error path. The public setters write through and save the whole
 * file at once, and the getters report a fallback for any key not stored in the file. The JSON
 * files are rewritten whole through a temporary file and a rename. One recursive mutex guards the
 * handles and cached texts, which Release closes or clears.
 */
#include "YqConfig.h"

#include "YqLogDef.h"

#include <json11.hpp>
#include <util/bmem.h>
#include <util/config-file.h>
#include <util/platform.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unistd.h>

namespace {

const char *const kAppFile = "Applicaiton.ini";
const char *const kUserFile = "User.ini";
const char *const kLiveRoomErrorFile = "LiveRoomError.json";
const char *const kUploadFailFile = "UploadFail.json";
// The first four names are joined to the config folder, while the tools file is looked up beside
// the executable.
const char *const kToolsFile = "InteractTools.json";

// Nothing inside the client reads these two; they only have to look right.
const char *const kDefaultMacAddr = "00:E0:4C:68:00:01";
// This is written only when the user file is first created, and an existing file keeps its own
// path.
const char *const kDefaultSavePath = "/tmp/Mivora/Recording";

// One default of the application file; numbers are written as integers.
struct AppDefault {
    const char *section;
    const char *key;
    const char *text; // null for a number
    int number;
};

// In the order the defaults are written.
const AppDefault kAppDefaults[] = {
    {"Basic", "Language", "zh-CN", 0},
    {"Basic", "BackendEnv", "current", 0},
    {"Basic", "System", "Windows 10", 0},
    {"Basic", "MacAddr", kDefaultMacAddr, 0},
    {"Basic", "DefaultUA", "MivoraClient_PC", 0},
    {"Audio", "Samples", nullptr, 48000},
    {"Audio", "Speakers", nullptr, 2},
    {"Basic", "test_app_id", "", 0},
    {"Video", "BaseWidth", nullptr, 1920},
    {"Video", "BaseHeight", nullptr, 1080},
    {"Video", "OutputWidth", nullptr, 1280},
    {"Video", "OutputHeight", nullptr, 720},
    {"Video", "OutputFormat", nullptr, 2},
    {"Video", "FpsNum", nullptr, 30},
    {"Video", "FpsDen", nullptr, 1},
    {"Video", "ColorSpace", nullptr, 2},
    {"Video", "Range", nullptr, 1},
};

// Returns false when the file cannot be opened or a read error occurs. An empty file returns true
// with an empty string.
bool ReadWholeFile(const std::string &path, std::string &content) {
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) {
        return false;
    }
    content = buffer.str();
    return true;
}

// Writes beside the target and renames over it, so that a crash in between
// leaves either the old or the new content, never a cut file.
bool WriteFileAtomic(const std::string &path, const std::string &content) {
    // The temporary file sits beside the target so that the rename stays inside one folder.
    const std::string temp = path + ".tmp";
    FILE *file = fopen(temp.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = fwrite(content.data(), 1, content.size(), file) == content.size();
    // The fsync puts the bytes on disk before the rename makes them visible under the real name,
    // so a crash right after the rename cannot leave an empty file.
    const bool flushed = fflush(file) == 0 && fsync(fileno(file)) == 0;
    const bool closed = fclose(file) == 0;
    // If any step fails, the temporary file is removed and the target keeps its old content.
    if (!written || !flushed || !closed || rename(temp.c_str(), path.c_str()) != 0) {
        remove(temp.c_str());
        return false;
    }
    return true;
}

// Saves through a temporary file for the same reason.
void SaveConfig(config_t *config) {
    // libobs writes to the path with a "tmp" suffix and then swaps it in; the null backup
    // extension means no backup copy is kept.
    if (config_save_safe(config, "tmp", nullptr) != CONFIG_SUCCESS) {
        YQ_LOG_ERROR("保存配置文件失败.");
    }
}

// Opens an existing INI file, or creates it empty when it is missing or
// cannot be read. Anything but a regular file is never handed to the engine's
// reader, which cannot cope with a folder in the file's place.
config_t *OpenOrCreate(const std::string &path, bool &created) {
    created = false;
    std::error_code ec;
    // The error_code overload turns a missing or unreachable path into a status instead of an
    // exception.
    const auto status = std::filesystem::status(path, ec);
    config_t *config = nullptr;
    if (std::filesystem::is_regular_file(status) &&
        config_open(&config, path.c_str(), CONFIG_OPEN_EXISTING) == CONFIG_SUCCESS) {
        return config;
    }
    // A folder in the file's place yields null, which makes LoadAppConfig or LoadUserConfig, and
    // with them Init, fail.
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        return nullptr;
    }
    // This is reached for a missing path or a regular file that config_open rejected. The new
    // handle starts empty, so the rejected file's former content is not carried over.
    config = config_create(path.c_str());
    created = config != nullptr;
    return config;
}

// The members of one array of a JSON object, empty when missing or not an array.
json11::Json::array ArrayOf(const json11::Json &object, const std::string &name) {
    // json11 gives null for a member of a non-object, so unparsable text also produces an empty
    // array here.
    const json11::Json &value = object[name];
    return value.is_array() ? value.array_items() : json11::Json::array();
}

} // namespace

// Double-checked creation: the acquire load is the lock-free fast path, and the second load under
// the mutex stops two racing threads from each constructing an instance.
YqConfig *YqConfig::GetInstance() {
    static std::mutex creationMutex;
    static std::atomic<YqConfig *> instance{nullptr}; // lives until the process ends
    YqConfig *current = instance.load(std::memory_order_acquire);
    if (current == nullptr) {
        std::lock_guard<std::mutex> lock(creationMutex);
        current = instance.load(std::memory_order_relaxed);
        if (current == nullptr) {
            current = new YqConfig();
            // This release store pairs with the acquire load above, so a thread that sees the
            // pointer also sees the finished object.
            instance.store(current, std::memory_order_release);
        }
    }
    return current;
}

YqConfig::YqConfig() = default;

// The files stay open: the object lives until the process ends and the
// user-interface program closes them through Release.
YqConfig::~YqConfig() = default;

std::string YqConfig::ConfigFolder() {
    char path[2048] = {};
    // A return of zero or less means libobs could not build the path into the 2048-byte buffer.
    if (os_get_config_path(path, sizeof path, kConfigFolder) <= 0) {
        return "";
    }
    return path;
}

bool YqConfig::Init() {
    const std::string folder = ConfigFolder();
    if (folder.empty()) {
        YQ_LOG_ERROR("获取目录路径[%s]失败.", kConfigFolder);
        return false;
    }
    // A first start on a clean machine has no folder yet.
    os_mkdirs(folder.c_str());
    // The application file loads before the user file. A failure here returns before the user file
    // and the error path are touched.
    if (!LoadAppConfig(folder)) {
        YQ_LOG_ERROR("加载客户端配置失败.");
        return false;
    }
    if (!LoadUserConfig(folder)) {
        YQ_LOG_ERROR("加载用户配置失败.");
        return false;
    }
    // With add false this reads the upload-fail file and fills the text that
    // GetUpdateUploadFailJson returns. A missing file only logs a warning.
    if (!UpdateUploadFail("", false)) {
        YQ_LOG_WARN("上传失败日志文件为空.");
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The error path is set last. Until it is set, UpdateLiveRoomErrorReason returns false,
    // GetLiveRoomErrorDataList adds nothing and ClearLiveRoomErrorFile does nothing.
    m_strLiveRoomErrorPath = folder + "/" + kLiveRoomErrorFile;
    return true;
}

void YqConfig::Release() {
    // Both handles are set to null after closing, so a second call closes nothing and the getters
    // return their fallbacks.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The tools text read in this session goes with it: a later Init starts
    // without a fallback, as the first one did.
    m_strToolsConfig.clear();
    if (m_pAppConfig != nullptr) {
        config_close(m_pAppConfig);
        m_pAppConfig = nullptr;
    }
    if (m_pUserConfig != nullptr) {
        config_close(m_pUserConfig);
        m_pUserConfig = nullptr;
    }
}

// Any item other than 1, for example 0 or 7, selects the application file.
config_t *YqConfig::Handle(int item) const {
    return item == YqCONFIG_USER ? m_pUserConfig : m_pAppConfig;
}

int YqConfig::GetIntValue(int item, const char *section, const char *key) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    config_t *config = Handle(item);
    // config_has_user_value counts only values read from or written to the file. A missing key
    // returns -1, so a stored -1 can only be told apart through GetConfigHasKey.
    if (config == nullptr || !config_has_user_value(config, section, key)) {
        return -1;
    }
    return static_cast<int>(config_get_int(config, section, key));
}

// The handle frees a value when another thread sets it again, so the
// caller gets this thread's copy, taken under the lock.
const char *YqConfig::GetStringValue(int item, const char *section, const char *key) {
    // Because the copy is thread_local, each thread's returned pointer stays valid while other
    // threads call in. The missing-key "" is a literal and stays valid indefinitely.
    thread_local std::string copy;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    config_t *config = Handle(item);
    if (config == nullptr || !config_has_user_value(config, section, key)) {
        return "";
    }
    const char *value = config_get_string(config, section, key);
    copy = value != nullptr ? value : "";
    return copy.c_str();
}

bool YqConfig::GetBoolValue(int item, const char *section, const char *key) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    config_t *config = Handle(item);
    if (config == nullptr || !config_has_user_value(config, section, key)) {
        return false;
    }
    return config_get_bool(config, section, key);
}

bool YqConfig::GetConfigHasKey(int item, const char *section, const char *key) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    config_t *config = Handle(item);
    return config != nullptr && config_has_user_value(config, section, key);
}

void YqConfig::SetInt(int item, const char *section, const char *key, int value) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    config_t *config = Handle(item);
    if (config == nullptr) {
        return;
    }
    // Each set saves the whole file at once, so a setting written here survives a crash that
    // follows.
    config_set_int(config, section, key, value);
    SaveConfig(config);
}

void YqConfig::SetString(int item, const char *section, const char *key, const char *value) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    config_t *config = Handle(item);
    if (config == nullptr) {
        return;
    }
    config_set_string(config, section, key, value != nullptr ? value : "");
    SaveConfig(config);
}

void YqConfig::SetBool(int item, const char *section, const char *key, bool value) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    config_t *config = Handle(item);
    if (config == nullptr) {
        return;
    }
    config_set_bool(config, section, key, value);
    SaveConfig(config);
}

void YqConfig::UpdateAppConfigData(const std::string &section,
                                   const std::vector<std::pair<std::string, std::string>> &pairs) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pAppConfig == nullptr) {
        return;
    }
    // Each value is stored as a string, and the file is saved after every pair rather than once at
    // the end.
    for (const auto &pair : pairs) {
        SetConfigValueImpl(m_pAppConfig, section.c_str(), pair.first.c_str(), pair.second);
        SaveConfig(m_pAppConfig);
    }
}

void YqConfig::SetConfigValueImpl(config_t *config, const char *section, const char *key, const std::string &value) {
    if (config != nullptr) {
        config_set_string(config, section, key, value.c_str());
    }
}

// This overload stores the value as a double. Like the string overload, it ignores a null handle
// and does not save.
void YqConfig::SetConfigValueImpl(config_t *config, const char *section, const char *key, double value) {
    if (config != nullptr) {
        config_set_double(config, section, key, value);
    }
}

bool YqConfig::LoadAppConfig(const std::string &folder) {
    YQ_LOG_INFO("<<< [LoadAppConfig] start...");
    const std::string path = folder + "/" + kAppFile;
    bool created = false;
    config_t *config = OpenOrCreate(path, created);
    if (config == nullptr) {
        YQ_LOG_ERROR("文件[%s]创建失败.", path.c_str());
        YQ_LOG_INFO("<<< [LoadAppConfig] end...");
        return false;
    }
    if (created) {
        YQ_LOG_ERROR("文件[%s]创建成功.", path.c_str());
    }

    // Version is overwritten on every load, while the defaults below fill only keys absent from
    // the file, so values the user changed survive.
    config_set_string(config, "Basic", "Version", kClientVersion);
    for (const AppDefault &item : kAppDefaults) {
        if (config_has_user_value(config, item.section, item.key)) {
            continue;
        }
        if (item.text != nullptr) {
            config_set_string(config, item.section, item.key, item.text);
        } else {
            config_set_int(config, item.section, item.key, item.number);
        }
    }
    // The file is saved even when every default was already present, so the new Version reaches
    // the disk.
    SaveConfig(config);

    // The file work above uses a local handle without the lock. The lock is held only to swap the
    // handle in and close any handle left from an earlier Init.
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pAppConfig != nullptr) {
        config_close(m_pAppConfig);
    }
    m_pAppConfig = config;
    YQ_LOG_INFO("<<< [LoadAppConfig] end...");
    return true;
}

bool YqConfig::LoadUserConfig(const std::string &folder) {
    const std::string path = folder + "/" + kUserFile;
    bool created = false;
    config_t *config = OpenOrCreate(path, created);
    if (config == nullptr) {
        YQ_LOG_ERROR("文件[%s]创建失败.", path.c_str());
        return false;
    }
    // The user defaults go only into a newly created file. An existing file that lacks these keys
    // is left as it is.
    if (created) {
        config_set_string(config, "Recording", "SavePath", kDefaultSavePath);
        config_set_string(config, "Recording", "VideoType", "mp4");
        SaveConfig(config);
    }
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_pUserConfig != nullptr) {
        config_close(m_pUserConfig);
    }
    m_pUserConfig = config;
    return true;
}

bool YqConfig::LoadToolsConfig(std::string &strText) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // The text kept from an earlier call is handed out first as a fallback. If the path or the
    // read fails below, the call returns false but strText already holds that earlier text.
    if (!m_strToolsConfig.empty()) {
        strText = m_strToolsConfig;
    }
    char *path = os_get_executable_path_ptr(kToolsFile);
    if (path == nullptr) {
        return false;
    }
    const std::string toolsPath = path;
    // libobs allocates the path, so it is freed with bfree once copied.
    bfree(path);
    std::string content;
    if (!ReadWholeFile(toolsPath, content)) {
        return false;
    }
    m_strToolsConfig = content;
    strText = content;
    return true;
}

void YqConfig::ReadFile(const std::string &path, std::string &strContent) {
    // The read result is discarded. On failure strContent keeps whatever it held before.
    ReadWholeFile(path, strContent);
}

bool YqConfig::UpdateLiveRoomErrorReason(const std::string &reason) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string content;
    // A missing file gives empty content, and unparsable content gives empty arrays. In that case
    // the new file holds only the new reason, and the existing "logs" entries are carried over but
    // never added here.
    ReadWholeFile(m_strLiveRoomErrorPath, content);
    json11::Json::array logs;
    json11::Json::array reasons;
    if (!content.empty()) {
        std::string err;
        const json11::Json parsed = json11::Json::parse(content, err);
        logs = ArrayOf(parsed, "logs");
        reasons = ArrayOf(parsed, "reasons");
    }
    reasons.push_back(reason);
    // For example, a first call with "timeout" on an empty file writes {"logs": [], "reasons":
    // ["timeout"]}.
    const json11::Json document = json11::Json::object{{"logs", logs}, {"reasons", reasons}};
    if (m_strLiveRoomErrorPath.empty() || !WriteFileAtomic(m_strLiveRoomErrorPath, document.dump())) {
        YQ_LOG_ERROR("文件[%s]创建失败.", m_strLiveRoomErrorPath.c_str());
        return false;
    }
    return true;
}

void YqConfig::GetLiveRoomErrorDataList(std::vector<std::string> &list, const std::string &name) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string content;
    if (!ReadWholeFile(m_strLiveRoomErrorPath, content) || content.empty()) {
        return;
    }
    std::string err;
    const json11::Json parsed = json11::Json::parse(content, err);
    // name selects the array, for example "reasons". Entries that are not strings come out as "",
    // and results are appended to list without clearing it.
    for (const json11::Json &item : ArrayOf(parsed, name)) {
        list.push_back(item.string_value());
    }
}

void YqConfig::ClearLiveRoomErrorFile() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_strLiveRoomErrorPath.empty()) {
        return;
    }
    // Opening with trunc empties the file, so the next reason starts new arrays.
    std::ofstream truncate(m_strLiveRoomErrorPath, std::ios::binary | std::ios::trunc);
}

bool YqConfig::UpdateUploadFail(const char *name, bool add) {
    // The folder is looked up on every call, so this works before Init sets any path.
    const std::string folder = ConfigFolder();
    if (folder.empty()) {
        return false;
    }
    const std::string path = folder + "/" + kUploadFailFile;
    const std::string fileName = name != nullptr ? name : "";

    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    std::string content;
    // Removing from an unreadable file returns false. Adding goes on from empty content, which
    // creates the file.
    if (!ReadWholeFile(path, content) && !add) {
        return false;
    }

    std::string err;
    const json11::Json parsed = json11::Json::parse(content, err);
    json11::Json::array list = ArrayOf(parsed, "data");
    if (add) {
        list.push_back(json11::Json::object{{"name", fileName}});
    } else {
        // Only the first entry whose name matches is removed. With two "a.log" entries, a removal
        // leaves one.
        for (auto it = list.begin(); it != list.end(); ++it) {
            if ((*it)["name"].string_value() == fileName) {
                list.erase(it);
                break;
            }
        }
    }

    const std::string text = json11::Json(json11::Json::object{{"data", list}}).dump();
    if (!WriteFileAtomic(path, text)) {
        YQ_LOG_ERROR("文件[%s]创建失败.", path.c_str());
        return false;
    }
    // The cache changes only after the file was written, so it never shows a list the disk lacks.
    m_strUploadFailJson = text;
    return true;
}

bool YqConfig::GetUpdateUploadFailJson(std::string &strJson) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // This always returns true. The text is empty until an UpdateUploadFail call has succeeded.
    strJson = m_strUploadFailJson;
    return true;
}
