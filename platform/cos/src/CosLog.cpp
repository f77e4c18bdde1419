#include "CosLog.h"

#include <mutex>

namespace qcloud_cos {
namespace {

// Never destroyed: clients owned by other static objects may log, or reset
// the callback, while the process exits.
std::mutex &LogMutex() {
    static auto *mutex = new std::mutex;
    return *mutex;
}

LogCallback &Callback() {
    static auto *callback = new LogCallback;
    return *callback;
}

} // namespace

void SetLogCallback(const LogCallback &callback) {
    std::lock_guard<std::mutex> lock(LogMutex());
    Callback() = callback;
}

void CosLog(const std::string &line) {
    LogCallback callback;
    {
        std::lock_guard<std::mutex> lock(LogMutex());
        callback = Callback();
    }
    if (callback) {
        callback(line);
    }
}

} // namespace qcloud_cos
