#pragma once

#include <util/base.h>

#include <cstdarg>

// Watches the engine's log for the enter-room self-check line and keeps its
// code, passing every line on to the handler that was there before. The
// self-check reports its outcome only in the log. One watch at a time.
//
// Other threads log while a watch comes and goes, and the engine swaps its
// handler and that handler's parameter without a lock: the handler reads
// nothing of the watch object, only a process-wide record under its mutex,
// so that a line logged around the watch's start or end never touches a
// watch that is not there yet or gone.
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
};
