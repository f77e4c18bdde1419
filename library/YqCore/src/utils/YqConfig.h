#pragma once

#include "YqCoreExport.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

struct config_data;
typedef struct config_data config_t;

// The client's persistent settings: the application file "Applicaiton.ini"
// and the user file "User.ini" in "Mivora/config" under the per-user
// configuration folder, plus the JSON side files kept beside them.
// Only values written to a file count; an absent key reads as -1, "" or false.
class YQCORE_API YqConfig {
public:
    // Which INI file an operation addresses. Every value other than 1 means
    // the application file, so the operations take a plain int.
    enum YqCONFIG_ITEM { YqCONFIG_APP = 0, YqCONFIG_USER = 1 };

    // The client version written to [Basic] Version at every load.
    static constexpr const char *kClientVersion = "3.8.0.2";
    static constexpr const char *kConfigFolder = "Mivora/config";

    static YqConfig *GetInstance();
    virtual ~YqConfig();

    bool Init();
    // Closes both files and forgets the tools text kept from this session.
    void Release();

    int GetIntValue(int item, const char *section, const char *key);
    // This thread's copy: valid until this thread's next call.
    const char *GetStringValue(int item, const char *section, const char *key);
    bool GetBoolValue(int item, const char *section, const char *key);
    bool GetConfigHasKey(int item, const char *section, const char *key);

    void SetInt(int item, const char *section, const char *key, int value);
    void SetString(int item, const char *section, const char *key, const char *value);
    void SetBool(int item, const char *section, const char *key, bool value);

    void UpdateAppConfigData(const std::string &section, const std::vector<std::pair<std::string, std::string>> &pairs);

    bool LoadToolsConfig(std::string &strText);
    void ReadFile(const std::string &path, std::string &strContent);

    bool UpdateLiveRoomErrorReason(const std::string &reason);
    void GetLiveRoomErrorDataList(std::vector<std::string> &list, const std::string &name);
    void ClearLiveRoomErrorFile();

    bool UpdateUploadFail(const char *name, bool add);
    bool GetUpdateUploadFailJson(std::string &strJson);

    YqConfig(const YqConfig &) = delete;
    YqConfig &operator=(const YqConfig &) = delete;

protected:
    YqConfig();

    void SetConfigValueImpl(config_t *config, const char *section, const char *key, const std::string &value);
    void SetConfigValueImpl(config_t *config, const char *section, const char *key, double value);

    bool LoadAppConfig(const std::string &folder);
    bool LoadUserConfig(const std::string &folder);

private:
    config_t *Handle(int item) const;
    static std::string ConfigFolder();

    config_t *m_pAppConfig = nullptr;
    config_t *m_pUserConfig = nullptr;
    std::string m_strToolsConfig;
    std::string m_strUploadFailJson;
    std::string m_strLiveRoomErrorPath;

    // Guards the handles and the kept texts: the handles are swapped by Init
    // and Release while other threads read settings.
    mutable std::recursive_mutex m_mutex;
};
