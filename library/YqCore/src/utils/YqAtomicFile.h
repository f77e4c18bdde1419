#pragma once

#include "YqCoreExport.h"

#include <functional>
#include <string>

// Replaces a file in one step: the new text goes to a private temporary file
// in the same folder, is flushed to disk and then renamed over the target, so
// a reader or a crash sees the old file or the new one, never a mix.
class YQCORE_API YqAtomicFile {
public:
    // Writes text to path with the given permission bits (0600 for files
    // that hold secrets). False, with the old file untouched, on failure.
    static bool Write(const std::string &path, const std::string &text, unsigned mode = 0600);

    // Test tooling: called with the temporary file's path after it has been
    // written and before it is renamed.
    static void SetBeforeRenameHook(std::function<void(const std::string &)> hook);
};
