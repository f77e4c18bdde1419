#pragma once

#include "YqCoreExport.h"
#include "YqWelcomeCache.h"

#include <string>
#include <vector>

// State that outlives one room: the saved login record ("login.dat" in the
// cache folder, mirrored in the "YqLoginCache." keys), the personal live
// settings, the welcome record and the start-up parameters.
class YQCORE_API YqCommonCache {
public:
    static YqCommonCache *GetInstance();
    virtual ~YqCommonCache();
    YqCommonCache(const YqCommonCache &) = delete;
    YqCommonCache &operator=(const YqCommonCache &) = delete;

    // Loads "login.dat" into the "YqLoginCache." keys; members of the wrong
    // type are skipped, a missing or broken file changes nothing. Only a
    // regular file of at most kMaxLoginRecordBytes named by the path itself
    // is read: a link, a FIFO, a device or a larger file is refused (logged)
    // and changes nothing either.
    void InitLoginCache();
    // Writes the 21 login keys to "login.dat" (owner-only, replaced atomically).
    void SetLoginCache();
    // Drops the login, beauty and virtual-background families and the file.
    void ClearLoginCache();

    void SetSettingConfig(const std::string &strSettingJson);
    void GetSettingConfigJson(std::string &strOut);

    void SetWelcomeCache(const YqWelcomeCache &welcome);
    const YqWelcomeCache &GetWelcomeCache() const;

    void SetStartAppParams(const std::vector<std::string> &params);
    const std::vector<std::string> &GetStartAppParamsConst() const;

    void SetHasCopyInsideFlag(bool bHasCopyInside);
    bool GetHasCopyInsideFlag() const;

    // Full path of "login.dat"; empty when the configuration root is unknown.
    static std::string LoginFilePath();

    static constexpr long kMaxLoginRecordBytes = 1024 * 1024;

private:
    YqCommonCache();

    YqWelcomeCache m_welcomeCache;
    std::vector<std::string> m_vecStartAppParams;
    bool m_bHasCopyInside = false;
};
