/*
 * Closes the owned descriptor at destruction unless Close already did.
 */
#include "FileHandle.h"

#include <unistd.h>

FileHandle::~FileHandle() {
    if (m_fd >= 0) {
        close(m_fd);
    }
}

bool FileHandle::Sync() const {
    return m_fd >= 0 && fsync(m_fd) == 0;
}

bool FileHandle::Close() {
    const int fd = m_fd;
    // Marked closed before close runs, so even a failed close is never retried by the destructor.
    m_fd = -1;
    return fd >= 0 && close(fd) == 0;
}
