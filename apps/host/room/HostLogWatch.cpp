#include "HostLogWatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr const char *kCheckLine = "[EnterRoom] 进房状态自检 code = ";

// What the handler reads: it outlives every watch, as a line may still be on
// its way through the handler after the watch handed the log back.
struct WatchRecord {
    std::mutex mutex;
    log_handler_t next = nullptr;
    void *nextParam = nullptr;
    bool watching = false;
    int code = -1;
    int count = 0;
};

WatchRecord &Record() {
    static WatchRecord record;
    return record;
}

// The self-check's code in a line, or false when the line is another one.
bool CheckCodeOf(const char *format, va_list args, int &code) {
    if (std::strstr(format, "进房状态自检") == nullptr) {
        return false;
    }
    char line[1024];
    va_list copy;
    va_copy(copy, args);
    std::vsnprintf(line, sizeof(line), format, copy);
    va_end(copy);
    const char *at = std::strstr(line, kCheckLine);
    if (at == nullptr) {
        return false;
    }
    code = std::atoi(at + std::strlen(kCheckLine));
    return true;
}

} // namespace

// libobs swaps the handler and its parameter as two plain stores, and a
// line logged meanwhile may pair the new handler with the old parameter or
// the other way round. The watch's handler takes the parameter that is
// already there and never reads it, so every pairing a line can see is a
// whole one: only the handler changes, here and when the watch ends.
HostLogWatch::HostLogWatch() {
    WatchRecord &record = Record();
    void *param = nullptr;
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        base_get_log_handler(&record.next, &record.nextParam);
        record.watching = true;
        record.code = -1;
        record.count = 0;
        param = record.nextParam;
    }
    base_set_log_handler(&HostLogWatch::Handler, param);
}

HostLogWatch::~HostLogWatch() {
    WatchRecord &record = Record();
    log_handler_t next = nullptr;
    void *nextParam = nullptr;
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        record.watching = false;
        next = record.next;
        nextParam = record.nextParam;
    }
    base_set_log_handler(next, nextParam);
}

int HostLogWatch::CheckCode() const {
    WatchRecord &record = Record();
    std::lock_guard<std::mutex> lock(record.mutex);
    return record.code;
}

int HostLogWatch::CheckCount() const {
    WatchRecord &record = Record();
    std::lock_guard<std::mutex> lock(record.mutex);
    return record.count;
}

void HostLogWatch::Reset() {
    WatchRecord &record = Record();
    std::lock_guard<std::mutex> lock(record.mutex);
    record.code = -1;
    record.count = 0;
}

void HostLogWatch::Handler(int level, const char *format, va_list args, void *) {
    int code = -1;
    const bool check = CheckCodeOf(format, args, code);
    WatchRecord &record = Record();
    log_handler_t next = nullptr;
    void *nextParam = nullptr;
    {
        std::lock_guard<std::mutex> lock(record.mutex);
        if (check && record.watching) {
            record.code = code;
            ++record.count;
        }
        next = record.next;
        nextParam = record.nextParam;
    }
    if (next != nullptr) {
        next(level, format, args, nextParam);
    }
}
