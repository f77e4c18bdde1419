#pragma once

#include "YqCoreExport.h"

#include <string>

class YqDumpCallback;

// The crash hook. It keeps the dump folder and the callback to tell; dumps
// themselves are the crash-reporter program's business.
class YQCORE_API YqCrash {
public:
    YqCrash() = default;
    virtual ~YqCrash();
    YqCrash(const YqCrash &) = delete;
    YqCrash &operator=(const YqCrash &) = delete;

    void SetCallback(YqDumpCallback *pCallback);
    // Arms the hook with the folder for dumps.
    void Start(const char *szCrashDir);

    YqDumpCallback *GetCallback() const { return m_pCallback; }
    const std::string &GetCrashDir() const { return m_strCrashDir; }

private:
    YqDumpCallback *m_pCallback = nullptr; // not owned
    std::string m_strCrashDir;
};
