/*
 * Writes the program's log. Init records the previous logs, opens a new file named after the local
 * start time, prunes old files and installs DoRecord as the libobs log handler, with the file
 * stream as its parameter. Each message is formatted, echoed to stderr when the process is traced,
 * filtered by level and by a repeat check, then split into lines, each prefixed with time, level
 * tag and thread id. All shared state sits in one LogState: streamMutex keeps whole messages apart
 * and repeatMutex guards the repeat counters. Log names are parsed into a number from their six
 * digit runs, which orders files by time.
 */
#include "YqLog.h"

#include "YqLogDef.h"
#include "YqLogFile.h"

#include <util/bmem.h>
#include <util/platform.h>

#include <algorithm>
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
// A formatted message is at most 4095 bytes; the line prefix adds well under 128.
constexpr size_t kLogLineCapacity = 4096 + 128;

// All state lives for the whole process.
struct LogState {
    YqLogFile stream;
    std::mutex streamMutex; // whole messages go out without interleaving
    std::string currentLog;
    std::string lastLog;
    std::string lastCefLog;
    std::string currentCefLog;
    std::mutex repeatMutex;
    // This is the last counted message's format pointer, compared by address, so only a message
    // from that same format pointer can count as a repeat.
    const char *lastFormat = nullptr;
    // Character sum of the last counted message, compared within kRepeatSumRange.
    long lastSum = 0;
    // How many near-identical messages have followed the last distinct one.
    int repeatCount = 0;
    std::mutex debuggerMutex;
    bool debuggerAttached = false;
};

LogState &State() {
    static LogState *state = new LogState(); // never destroyed: engine threads may log at exit
    return *state;
}

std::string ConfigPath(const char *relative) {
    // os_get_config_path_ptr returns a bmalloc'd string, which is freed here. A null result gives
    // an empty path.
    char *path = os_get_config_path_ptr(relative);
    std::string result = path != nullptr ? path : "";
    bfree(path);
    return result;
}

bool DebuggerAttached() {
    // On Linux, a nonzero TracerPid in /proc/self/status means a tracer such as a debugger is
    // attached. A file that cannot be read gives false.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("TracerPid:", 0) == 0) {
            // The offset skips the ten characters of "TracerPid:", and atoi skips the whitespace
            // that follows.
            return std::atoi(line.c_str() + 10) != 0;
        }
    }
    return false;
}

// "HH:MM:SS.mmm" of the local time. Each thread keeps the text of the last
// second it saw, so the calendar conversion runs once per second and thread.
constexpr size_t kTimeTextSize = 12;

struct TimeCache {
    std::time_t second = -1;
    char text[9] = {};
};

void TimeText(char (&out)[kTimeTextSize + 1]) {
    thread_local TimeCache cache;
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto wholeMillis = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    const std::time_t seconds = static_cast<std::time_t>(wholeMillis / 1000);
    if (seconds != cache.second) {
        std::tm local{};
        localtime_r(&seconds, &local);
        // %T is eight characters, which fit the 9-byte text with its terminator. Any other length
        // falls back to zeros.
        if (strftime(cache.text, sizeof cache.text, "%T", &local) != 8) {
            std::memcpy(cache.text, "00:00:00", 8);
        }
        cache.second = seconds;
    }
    const auto millis = static_cast<unsigned>(wholeMillis % 1000);
    std::memcpy(out, cache.text, 8);
    out[8] = '.';
    // Example: 47 ms gives the digits 0, 4, 7.
    out[9] = static_cast<char>('0' + millis / 100);
    out[10] = static_cast<char>('0' + millis / 10 % 10);
    out[11] = static_cast<char>('0' + millis % 10);
    out[12] = '\0';
}

// The calling thread's id as the standard library prints it, made once per thread.
struct ThreadIdText {
    size_t length = 0;
    char text[32] = {};
};

const ThreadIdText &CurrentThreadId() {
    thread_local ThreadIdText id;
    // Length 0 marks the per-thread text as not made yet. The id text is cut to 31 bytes.
    if (id.length == 0) {
        std::ostringstream out;
        out << std::this_thread::get_id();
        const std::string text = out.str();
        id.length = std::min(text.size(), sizeof id.text - 1);
        std::memcpy(id.text, text.data(), id.length);
    }
    return id;
}

// Appends bytes to a fixed buffer, cutting at its end.
class LineBuilder {
public:
    LineBuilder(char *buffer, size_t capacity) : m_buffer(buffer), m_capacity(capacity) {}
    LineBuilder &Add(const char *text, size_t length) {
        // Bytes beyond the capacity are dropped, so the length never passes it.
        const size_t n = std::min(length, m_capacity - m_length);
        std::memcpy(m_buffer + m_length, text, n);
        m_length += n;
        return *this;
    }
    LineBuilder &Add(const char *text) { return Add(text, std::strlen(text)); }
    size_t Length() const { return m_length; }

private:
    char *m_buffer;
    size_t m_capacity;
    size_t m_length = 0;
};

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
    // Checking the first character is enough, because Tokenize builds digit runs from digits only.
    return !token.empty() && std::isdigit(static_cast<unsigned char>(token[0]));
}

// "[time][tag][tid:id]" and the line with its newline, cut to the buffer; returns the length.
size_t ComposeLine(char (&buffer)[kLogLineCapacity], const char *timeString, const char *line, size_t length,
                   int level) {
    const ThreadIdText &tid = CurrentThreadId();
    // The capacity is one less than the buffer, keeping a byte for the newline. An overlong line
    // is therefore cut to 4223 bytes, prefix included, plus the newline.
    LineBuilder builder(buffer, sizeof buffer - 1);
    builder.Add("[", 1).Add(timeString).Add("]", 1).Add(LevelTag(level), 3).Add("[tid:", 5);
    builder.Add(tid.text, tid.length).Add("]", 1).Add(line, length);
    buffer[builder.Length()] = '\n';
    return builder.Length() + 1;
}

// The repeat check holds its mutex for a few instructions, while many
// threads arrive at once after each write: a short spin saves a sleep and a
// wake-up in the kernel for most of them.
std::unique_lock<std::mutex> LockBriefly(std::mutex &mutex) {
    constexpr int kSpins = 100;
    // Tries the lock up to 100 times, with a pause hint between tries on x86, and only then
    // blocks.
    std::unique_lock<std::mutex> lock(mutex, std::try_to_lock);
    for (int i = 0; i < kSpins && !lock.owns_lock(); ++i) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        lock.try_lock();
    }
    if (!lock.owns_lock()) {
        lock.lock();
    }
    return lock;
}

// One line in one write, unbuffered, so that it is flushed when the call returns.
void WriteLine(YqLogFile &logFile, const char *buffer, size_t size) {
    logFile.Write(buffer, size);
}

} // namespace

YqLog *YqLog::GetInstance() {
    static std::mutex creation;
    static YqLog *instance = nullptr;
    // Every call takes the mutex, not only the first one.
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
    // The previous logs are looked up before the new file exists, so the new file cannot be taken
    // as the last one.
    GetLastLog(false, kLogFolder, state.lastLog);
    GetLastCefLog(true, kLogFolder, state.lastCefLog);

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[64];
    // Zero-padded fields keep each digit run a fixed width, so the digits ConvertLogName joins
    // compare in time order.
    snprintf(name, sizeof name, "%04d-%02d-%02d-%02d-%02d-%02d.log", local.tm_year + 1900, local.tm_mon + 1,
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    state.currentLog = name;
    state.debuggerAttached = DebuggerAttached();

    const std::string path = ConfigPath((std::string(kLogFolder) + "/" + name).c_str());
    {
        std::lock_guard<std::mutex> lock(state.streamMutex);
        state.stream.Open(path);
    }
    // Without an open file, no handler is installed and no old files are deleted.
    if (!state.stream.IsOpen()) {
        YQ_LOG_ERROR("Failed to open log file");
        return;
    }
    // Each call removes at most one file.
    DeleteOldestFile(true, kLogFolder);
    DeleteOldestFile(false, kLogFolder);
    // libobs hands &state.stream back to DoRecord as its param.
    base_set_log_handler(DoRecord, &state.stream);
}

void YqLog::Release() {
    LogState &state = State();
    std::lock_guard<std::mutex> lock(state.streamMutex);
    state.stream.Close();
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
    auto &logFile = *static_cast<YqLogFile *>(param);
    char text[4096];
    // vsnprintf cuts the formatted text at 4095 bytes.
    vsnprintf(text, sizeof text, format, args);

    LogState &state = State();
    if (state.debuggerAttached) {
        std::lock_guard<std::mutex> lock(state.debuggerMutex);
        std::cerr << text << '\n';
    }
    // Levels above LOG_INFO, such as libobs's LOG_DEBUG, are not written to the file. The repeat
    // check runs only for messages that would be written.
    if (level <= LOG_INFO && !TooManyRepeatedEntries(logFile, format, text)) {
        LogStringChunk(logFile, text, level);
    }
}

bool YqLog::TooManyRepeatedEntries(YqLogFile &logFile, const char *format, const char *text) {
    // The fingerprint is the sum of the signed character values. Messages from one format whose
    // arguments differ slightly therefore still count as repeats.
    long sum = 0;
    for (const char *p = text; *p != '\0'; ++p) {
        sum += static_cast<signed char>(*p);
    }
    LogState &state = State();
    const std::unique_lock<std::mutex> lock = LockBriefly(state.repeatMutex);
    // With kMaxRepeats as N, the first message and its next N near-repeats are written and the
    // rest are dropped. When a different message arrives, repeatCount minus N is the number that
    // were dropped.
    if (format == state.lastFormat && std::labs(sum - state.lastSum) < kRepeatSumRange) {
        const bool drop = state.repeatCount >= kMaxRepeats;
        ++state.repeatCount;
        return drop;
    }
    // Leaving a run of repeats writes one summary line, but only when some lines were dropped.
    if (state.repeatCount > kMaxRepeats) {
        char timeText[kTimeTextSize + 1];
        TimeText(timeText);
        char summary[128];
        const int size = snprintf(summary, sizeof summary, "%s: Last log entry repeated for %d more lines\n", timeText,
                                  state.repeatCount - kMaxRepeats);
        std::lock_guard<std::mutex> streamLock(state.streamMutex);
        WriteLine(logFile, summary, static_cast<size_t>(size));
    }
    state.lastFormat = format;
    state.lastSum = sum;
    state.repeatCount = 0;
    return false;
}

void YqLog::LogStringChunk(YqLogFile &logFile, const char *text, int level) {
    char timeText[kTimeTextSize + 1];
    TimeText(timeText);
    const char *newline = std::strchr(text, '\n');
    if (newline == nullptr) {
        LogString(logFile, timeText, text, std::strlen(text), level);
        return;
    }
    // The lines of one message stay together.
    char buffer[kLogLineCapacity];
    std::lock_guard<std::mutex> lock(State().streamMutex);
    // Each newline ends a line, and a carriage return just before it is removed. The text after
    // the last newline becomes the final line.
    for (const char *start = text;; newline = std::strchr(start, '\n')) {
        size_t length = newline != nullptr ? static_cast<size_t>(newline - start) : std::strlen(start);
        if (newline != nullptr && length > 0 && start[length - 1] == '\r') {
            --length;
        }
        WriteLine(logFile, buffer, ComposeLine(buffer, timeText, start, length, level));
        if (newline == nullptr) {
            break;
        }
        start = newline + 1;
    }
}

void YqLog::LogString(YqLogFile &logFile, const char *timeString, const char *line, size_t length, int level) {
    // Composed outside the lock: the lock covers only the write and the flush.
    char buffer[kLogLineCapacity];
    const size_t size = ComposeLine(buffer, timeString, line, length, level);
    std::lock_guard<std::mutex> lock(State().streamMutex);
    WriteLine(logFile, buffer, size);
}

uint64_t YqLog::ConvertLogName(bool bHasPrefix, const char *name) {
    if (name == nullptr) {
        return 0;
    }
    // Example: with a prefix, "c_1-2-3-4-5-6.log" gives the tokens c, _, 1, -, 2 and so on, and
    // the six runs join to 123456. Whatever follows the sixth run is not checked. A missing run or
    // separator gives 0, which callers treat as "not a log name".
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
        // Returns 0 before stamp * 10 + digit could pass UINT64_MAX.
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
        // The first name that parses seeds the minimum.
        if (oldestName.empty() || stamp < oldestStamp) {
            oldestStamp = stamp;
            oldestName = name;
        }
    }
    // The oldest is removed only when more than kMaxLogFiles names parse.
    if (count > kMaxLogFiles) {
        std::error_code ec;
        fs::remove(ConfigPath((std::string(location) + "/" + oldestName).c_str()), ec);
    }
}

void YqLog::GetLastLog(bool bHasPrefix, const char *location, std::string &strLog) {
    uint64_t newest = 0;
    for (const std::string &name : ListLogNames(location)) {
        // Names starting with 'c' belong to GetLastCefLog and are skipped here. If no name parses,
        // strLog keeps whatever it held before.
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
        // Keeps the two highest stamps. A stamp equal to the newest can still become the second.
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
    // The result is the second-highest parsed 'c' name. It is an empty string when fewer than two
    // parse.
    strLog = secondName;
}
