/*
 * Provides the process-wide log sink. ConfigureLog sets the output file and threshold, and cef_log
 * formats each message with pid, kernel thread id, severity name, source file base name and line,
 * then appends it to the file or stderr. The configuration is a leaked singleton. minLevel is
 * atomic so the threshold check needs no lock, while the other fields are read and written under
 * the mutex. Reconfiguring closes the previous file first.
 */
#include "EngineState.h"
#include "cef_log.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace browser_engine {

namespace {

struct LogConfig {
    std::mutex mutex;
    std::string file;
    int fd = -1; // -1: stderr
    std::atomic<int> minLevel{LOGSEVERITY_INFO};
    // severity keeps the value as requested, which LogSeverity reports for children; minLevel is
    // the effective threshold.
    int severity = LOGSEVERITY_DEFAULT;
};

LogConfig &Config() {
    static LogConfig *config = new LogConfig(); // never destroyed: threads may log at exit
    return *config;
}

const char *SeverityName(int severity) {
    switch (severity) {
    case LOGSEVERITY_VERBOSE:
        return "VERBOSE";
    case LOGSEVERITY_INFO:
        return "INFO";
    case LOGSEVERITY_WARNING:
        return "WARNING";
    case LOGSEVERITY_ERROR:
        return "ERROR";
    case LOGSEVERITY_FATAL:
        return "FATAL";
    default:
        return "UNKNOWN";
    }
}

const char *BaseName(const char *path) {
    const char *slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace

void ConfigureLog(const std::string &file, int severity) {
    LogConfig &config = Config();
    std::lock_guard<std::mutex> lock(config.mutex);
    if (config.fd >= 0) {
        close(config.fd);
        config.fd = -1;
    }
    config.file = file;
    config.severity = severity;
    // LOGSEVERITY_DEFAULT maps to INFO, so messages below INFO are dropped.
    config.minLevel = severity == LOGSEVERITY_DEFAULT ? LOGSEVERITY_INFO : severity;
    if (!file.empty()) {
        // The file is opened in append mode and created with mode 0600. If opening fails, fd stays
        // -1 and lines go to stderr.
        config.fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (config.fd < 0) {
            std::fprintf(stderr, "cannot open the engine log %s: %s\n", file.c_str(), std::strerror(errno));
        }
    }
}

std::string LogFile() {
    LogConfig &config = Config();
    std::lock_guard<std::mutex> lock(config.mutex);
    return config.file;
}

int LogSeverity() {
    LogConfig &config = Config();
    std::lock_guard<std::mutex> lock(config.mutex);
    return config.severity;
}

} // namespace browser_engine

int cef_get_min_log_level() {
    return browser_engine::Config().minLevel.load();
}

void cef_log(const char *file, int line, int severity, const char *message) {
    using namespace browser_engine;
    // Messages are filtered before any formatting or locking.
    if (severity < cef_get_min_log_level()) {
        return;
    }
    // snprintf truncates the header at 255 characters when a file name is very long.
    char head[256];
    std::snprintf(head, sizeof head, "[%d:%ld:%s:%s(%d)] ", int(getpid()), long(syscall(SYS_gettid)),
                  SeverityName(severity), BaseName(file != nullptr ? file : "?"), line);
    const std::string text = std::string(head) + (message != nullptr ? message : "") + "\n";
    LogConfig &config = Config();
    std::lock_guard<std::mutex> lock(config.mutex);
    // One write per line: processes sharing the file never interleave inside a line.
    const int fd = config.fd >= 0 ? config.fd : STDERR_FILENO;
    [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
}
