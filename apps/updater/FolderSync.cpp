/*
 * Flushes a folder's entries to disk with fsync on its own descriptor.
 */
#include "FolderSync.h"

#include <fcntl.h>
#include <unistd.h>

bool SyncFolder(const std::filesystem::path &folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = fsync(fd) == 0;
    // Closes even when the sync failed; either failure gives false.
    return close(fd) == 0 && synced;
}
