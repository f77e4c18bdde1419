#pragma once

#include "YqCommonDef.h"
#include "YqCoreExport.h"
#include "YqFrontendModel.h"

#include <json11.hpp>

#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Small self-contained helpers shared by the core library, the upload
// library and the user-interface program. Every operation runs on the
// caller's thread; the few cached host facts are filled once, thread-safely.
class YQCORE_API YqUtils {
public:
    YqUtils() = delete;

    // JSON
    static bool CheckJsonIsValid(const json11::Json &value, YqCommonDef::BASIC_DATA_TYPE kind);
    static bool ParseJsonPropertyToBoole(const json11::Json &value);
    static int ParseJsonPropertyToInt(const json11::Json &value, int fallback);
    static std::string ParseJsonPropertyToString(const json11::Json &value);
    // Turns a raw answer {"data": "<answer text>"} into the parsed answer.
    static void FormatCustomResponseToJson(const json11::Json &in, json11::Json &out);

    // Text
    static void FilterUnexpectedChars(const std::string &in, std::string &out);
    static void SubString(const std::string &in, int n, bool ellipsis, std::string &out);
    static void GetLimitString(const QString &in, int width, QString &out);
    // Every file name and text is UTF-8 here, so the "ANSI" form is the text itself.
    static std::string UTF8ToGBK(const char *utf8);
    static std::wstring UTF8ToWideChar(const char *utf8);

    // Identifiers, folders and files
    static void GenerateUUID(std::string &out);
    static bool GetCachePath(std::string &out);
    static bool GetCacheHeadPath(const std::string &name, std::string &out);
    static void GetSystemCacheFolderAddress(std::string &out);
    static void GetSystemConfigFolderAddress(std::string &out);
    static std::string GetFrontendLoaclDir();
    static bool RemoveDir(const std::string &dir);

    // Front-end addresses
    static std::string GetFrontendHost();
    static std::string GetFrontendUrl(YqFrontendModel::URL_TYPE kind);

    // Host and machine facts
    static std::string GetHostIpAddress();
    static std::string GetHostMacAddress();
    static void GetHostNetTypeString(std::string &name, std::string &kind);
    static void GetCPUInfo(unsigned &cores);
    static void GetCPUInfo(std::string &model, unsigned long &mhz);
    static void GetOSMemoryInfo(uint64_t &process, uint64_t &used, uint64_t &total);
    // Resident and virtual size of this process, in MiB.
    static void GetProcMemoryUsage(unsigned &resident, unsigned &virtualSize);
    static std::string GetOSVersion();
    static bool CheckWindowsOS();

    // Link reports in one call; they belong to the link-report code of the
    // network layer and are defined there.
    static void ALiveLinkReport(const std::string &topic, const std::string &key,
                                const std::vector<std::pair<std::string, std::string>> &pairs,
                                const std::string &custom);
    static void ALiveLinkModelReport(const std::string &appId, const std::string &topic, const std::string &key,
                                     const std::vector<std::pair<std::string, std::string>> &pairs,
                                     const std::string &custom);
};
