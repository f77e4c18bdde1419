#pragma once

#include "YqCoreExport.h"

// Told when a crash dump has been written (or failed to be).
class YQCORE_API YqDumpCallback {
public:
    virtual void Minidump(const char *dumpDir, const char *dumpFile, bool bSucceeded) = 0;
    virtual ~YqDumpCallback() = default;
};
