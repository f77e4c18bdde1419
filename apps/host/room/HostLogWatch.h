#pragma once

#include <util/base.h>

#include <cstdarg>
#include <mutex>
#include <string>

// Watches the engine's log for the enter-room self-check line and keeps its
// code, passing every line on to the handler that was there before. The
// self-check reports its outcome only in the log.
class HostLogWatch {
public:
    HostLogWatch();
    ~HostLogWatch();
    HostLogWatch(const HostLogWatch &) = delete;
    HostLogWatch &operator=(const HostLogWatch &) = delete;

    // Code of the last self-check, -1 when none ran since Reset.
    int CheckCode() const;
    int CheckCount() const;
    void Reset();

private:
    static void Handler(int level, const char *format, va_list args, void *param);

    log_handler_t m_oldHandler = nullptr;
    void *m_oldParam = nullptr;
    mutable std::mutex m_mutex;
    int m_nCode = -1;
    int m_nCount = 0;
};
