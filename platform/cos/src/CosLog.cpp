#include "CosLog.h"

#include <mutex>

namespace qcloud_cos {
namespace {

std::mutex &LogMutex() {
    static std::mutex mutex;
    return mutex;
}

LogCallback &Callback() {
    static LogCallback callback;
    return callback;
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
