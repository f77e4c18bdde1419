#include "YqLog.h"

#include "YqLogDef.h"

#include <util/bmem.h>
#include <util/platform.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char *const kLogFolder = "Mivora/log";

// All state lives for the whole process.
struct LogState {
    std::fstream stream;
    std::mutex streamMutex; // whole messages go out without interleaving
    std::string currentLog;
    std::string lastLog;
    std::string lastCefLog;
    std::string currentCefLog;
    std::mutex repeatMutex;
    const char *lastFormat = nullptr;
    long lastSum = 0;
    int repeatCount = 0;
    std::mutex debuggerMutex;
    bool debuggerAttached = false;
};

LogState &State() {
    static LogState *state = new LogState(); // never destroyed: engine threads may log at exit
    return *state;
}

std::string ConfigPath(const char *relative) {
    char *path = os_get_config_path_ptr(relative);
    std::string result = path != nullptr ? path : "";
    bfree(path);
    return result;
}

bool DebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            return std::atoi(line.c_str() + 10) != 0;
        }
    }
    return false;
}

std::string TimeText() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char buf[32];
    const size_t len = strftime(buf, sizeof buf, "%T", &local);
    snprintf(buf + len, sizeof buf - len, ".%03u", static_cast<unsigned>(millis));
    return buf;
}

const char *LevelTag(int level) {
    switch (level) {
    case LOG_ERROR:
        return "[E]";
    case LOG_WARNING:
        return "[W]";
    case LOG_DEBUG:
        return "[D]";
    default:
        return "[I]";
    }
}

// The names of regular files in a folder, without hidden ones.
std::vector<std::string> ListLogNames(const char *location) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(ConfigPath(location), ec)) {
        std::error_code typeEc;
        if (entry.is_directory(typeEc)) {
            continue;
        }
        std::string name = entry.path().filename().string();
        if (!name.empty() && name[0] != '.') {
            names.push_back(std::move(name));
        }
    }
    return names;
}

// Splits a log name into letter runs, digit runs and single other characters.
std::vector<std::string> Tokenize(const char *name) {
    std::vector<std::string> tokens;
    for (const char *p = name; *p != '\0';) {
        const auto ch = static_cast<unsigned char>(*p);
        if (std::isspace(ch)) {
            ++p;
        } else if (std::isalpha(ch) || std::isdigit(ch)) {
            const bool alpha = std::isalpha(ch) != 0;
            const char *start = p;
            while (*p != '\0' && (alpha ? std::isalpha(static_cast<unsigned char>(*p))
                                        : std::isdigit(static_cast<unsigned char>(*p)))) {
                ++p;
            }
            tokens.emplace_back(start, p);
        } else {
            tokens.emplace_back(1, *p++);
        }
    }
    return tokens;
}

bool IsDigits(const std::string &token) {
    return !token.empty() && std::isdigit(static_cast<unsigned char>(token[0]));
}

} // namespace

YqLog *YqLog::GetInstance() {
    static std::mutex creation;
    static YqLog *instance = nullptr;
    std::lock_guard<std::mutex> lock(creation);
    if (instance == nullptr) {
        instance = new YqLog();
    }
    return instance;
}

YqLog::YqLog() = default;
YqLog::~YqLog() = default;

void YqLog::Init(const char *) {
    LogState &state = State();
    GetLastLog(false, kLogFolder, state.lastLog);
    GetLastCefLog(true, kLogFolder, state.lastCefLog);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    snprintf(name, sizeof name, "%04d-%02d-%02d-%02d-%02d-%02d.log", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    state.currentLog = name;
    state.debuggerAttached = DebuggerAttached();

    const std::string path = ConfigPath((std::string(kLogFolder) + "/" + name).c_str());
    {
        std::lock_guard<std::mutex> lock(state.streamMutex);
        state.stream.open(path, std::ios::in | std::ios::out | std::ios::trunc);
    }
    if (!state.stream.is_open()) {
        YQ_LOG_ERROR("Failed to open log file");
        return;
    }
    DeleteOldestFile(true, kLogFolder);
    DeleteOldestFile(false, kLogFolder);
    base_set_log_handler(DoRecord, &state.stream);
}

void YqLog::Release() {
    LogState &state = State();
    std::lock_guard<std::mutex> lock(state.streamMutex);
    if (state.stream.is_open()) {
        state.stream.close();
    }
}

void YqLog::GetCurrentLog(std::string &strLog) {
    strLog = State().currentLog;
}
void YqLog::GetLastLog(std::string &strLog) {
    strLog = State().lastLog;
}
void YqLog::GetLastCefLog(std::string &strLog) {
    strLog = State().lastCefLog;
}
void YqLog::SetCurrentCefLog(const std::string &strLog) {
    State().currentCefLog = strLog;
}
void YqLog::GetCurrentCefLog(std::string &strLog) {
    strLog = State().currentCefLog;
}

void YqLog::DoRecord(int level, const char *format, va_list args, void *param) {
    auto &logFile = *static_cast<std::fstream *>(param);
    char text[4096];
    vsnprintf(text, sizeof text, format, args);

    LogState &state = State();
    if (state.debuggerAttached) {
        std::lock_guard<std::mutex> lock(state.debuggerMutex);
        std::cerr << text << '\n';
    }
    if (level <= LOG_INFO && !TooManyRepeatedEntries(logFile, format, text)) {
        LogStringChunk(logFile, text, level);
    }
}

bool YqLog::TooManyRepeatedEntries(std::fstream &logFile, const char *format, const char *text) {
    LogState &state = State();
    std::lock_guard<std::mutex> lock(state.repeatMutex);
    long sum = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        sum += static_cast<signed char>(*p);
    }
    if (format == state.lastFormat && std::labs(sum - state.lastSum) < kRepeatSumRange) {
        const bool drop = state.repeatCount >= kMaxRepeats;
        ++state.repeatCount;
        return drop;
    }
    if (state.repeatCount > kMaxRepeats) {
        std::lock_guard<std::mutex> streamLock(state.streamMutex);
        logFile << TimeText() << ": Last log entry repeated for " << (state.repeatCount - kMaxRepeats) << " more lines"
                << std::endl;
    }
    state.lastFormat = format;
    state.lastSum = sum;
    state.repeatCount = 0;
    return false;
}

void YqLog::LogStringChunk(std::fstream &logFile, const char *text, int level) {
    const std::string timeText = TimeText();
    std::lock_guard<std::mutex> lock(State().streamMutex);
    const char *start = text;
    while (true) {
        const char *newline = std::strchr(start, '\n');
        if (newline == nullptr) {
            LogString(logFile, timeText.c_str(), start, level);
            break;
        }
        std::string line(start, newline);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        LogString(logFile, timeText.c_str(), line, level);
        start = newline + 1;
    }
}

void YqLog::LogString(std::fstream &logFile, const char *timeString, const std::string &line, int level) {
    std::ostringstream tid;
    tid << std::this_thread::get_id();
    logFile << "[" << timeString << "]" << LevelTag(level) << "[tid:" << tid.str() << "]" << line << std::endl;
}

uint64_t YqLog::ConvertLogName(bool bHasPrefix, const char *name) {
    if (name == nullptr) {
        return 0;
    }
    const std::vector<std::string> tokens = Tokenize(name);
    size_t pos = 0;
    if (bHasPrefix) {
        if (tokens.size() < 2 || !std::isalpha(static_cast<unsigned char>(tokens[0][0])) || tokens[1] != "_") {
            return 0;
        }
        pos = 2;
    }
    std::string digits;
    for (int run = 0; run < 6; ++run) {
        if (run > 0) {
            if (pos >= tokens.size() || tokens[pos] != "-") {
                return 0;
            }
            ++pos;
        }
        if (pos >= tokens.size() || !IsDigits(tokens[pos])) {
            return 0;
        }
        digits += tokens[pos++];
    }
    uint64_t stamp = 0;
    for (const char ch : digits) {
        const uint64_t digit = static_cast<uint64_t>(ch - '0');
        if (stamp > (UINT64_MAX - digit) / 10) {
            return 0;
        }
        stamp = stamp * 10 + digit;
    }
    return stamp;
}

void YqLog::DeleteOldestFile(bool bHasPrefix, const char *location) {
    int count = 0;
    uint64_t oldestStamp = 0;
    std::string oldestName;
    for (const std::string &name : ListLogNames(location)) {
        const uint64_t stamp = ConvertLogName(bHasPrefix, name.c_str());
        if (stamp == 0) {
            continue;
        }
        ++count;
        if (oldestName.empty() || stamp < oldestStamp) {
            oldestStamp = stamp;
            oldestName = name;
        }
    }
    if (count > kMaxLogFiles) {
        std::error_code ec;
        fs::remove(ConfigPath((std::string(location) + "/" + oldestName).c_str()), ec);
    }
}

void YqLog::GetLastLog(bool bHasPrefix, const char *location, std::string &strLog) {
    uint64_t newest = 0;
    for (const std::string &name : ListLogNames(location)) {
        if (name[0] == 'c') {
            continue;
        }
        const uint64_t stamp = ConvertLogName(bHasPrefix, name.c_str());
        if (stamp > newest) {
            newest = stamp;
            strLog = name;
        }
    }
}

void YqLog::GetLastCefLog(bool bHasPrefix, const char *location, std::string &strLog) {
    uint64_t newest = 0;
    uint64_t second = 0;
    std::string newestName;
    std::string secondName;
    for (const std::string &name : ListLogNames(location)) {
        if (name[0] != 'c') {
            continue;
        }
        const uint64_t stamp = ConvertLogName(bHasPrefix, name.c_str());
        if (stamp == 0) {
            continue;
        }
        if (stamp > newest) {
            second = newest;
            secondName = newestName;
            newest = stamp;
            newestName = name;
        } else if (stamp > second) {
            second = stamp;
            secondName = name;
        }
    }
    strLog = secondName;
}
