#pragma once

#include "YqCoreExport.h"

#include <cstdarg>
#include <cstdint>
#include <string>

class YqLogFile;

// Writes the engine's log lines of level info and more severe into one file
// per run under "Mivora/log", with flood suppression and a bounded number of
// old files.
class YQCORE_API YqLog {
public:
    static YqLog *GetInstance();
    virtual ~YqLog();

    void Init(const char *unused);
    void Release();

    void GetCurrentLog(std::string &strLog);
    void GetLastLog(std::string &strLog);
    void GetLastCefLog(std::string &strLog);
    void SetCurrentCefLog(const std::string &strLog);
    void GetCurrentCefLog(std::string &strLog);

    // How many old files of one kind stay besides the newest ones.
    static constexpr int kMaxLogFiles = 20;
    // Repeats of one call site written before the rest are dropped.
    static constexpr int kMaxRepeats = 30;
    // Byte-sum distance under which two lines of one call site are repeats.
    static constexpr int kRepeatSumRange = 765;

protected:
    YqLog();

    static void DoRecord(int level, const char *format, va_list args, void *param);
    static bool TooManyRepeatedEntries(YqLogFile &logFile, const char *format, const char *text);
    static void LogStringChunk(YqLogFile &logFile, const char *text, int level);
    static void LogString(YqLogFile &logFile, const char *timeString, const char *line, size_t length, int level);
    static uint64_t ConvertLogName(bool bHasPrefix, const char *name);
    static void DeleteOldestFile(bool bHasPrefix, const char *location);
    static void GetLastLog(bool bHasPrefix, const char *location, std::string &strLog);
    static void GetLastCefLog(bool bHasPrefix, const char *location, std::string &strLog);
};
