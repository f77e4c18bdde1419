/*
 * Provides a per-user single-instance lock. RuntimeDir picks a private folder, and TryAcquire
 * opens <name>.lock there and takes an exclusive flock on it without waiting. The descriptor in
 * m_fd carries the lock, so Release and the destructor free it just by closing. TryAcquire
 * releases any earlier lock first, so one object holds at most one file.
 */
#include "YqOsInstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace yqos {

std::string RuntimeDir() {
    const char *env = std::getenv("XDG_RUNTIME_DIR");
    // Only an absolute path is accepted; a relative or empty value falls through to the /tmp
    // folder.
    if (env != nullptr && env[0] == '/') {
        return env;
    }
    const std::string dir = "/tmp/yq-runtime-" + std::to_string(getuid());
    // EEXIST is tolerated because an earlier run may have made the folder; the checks below decide
    // whether it can be used.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    // Only a private folder of our own will do: another user could
    // otherwise hold or replace our lock file.
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
        return {};
    }
    return dir;
}

YqOsInstanceLock::~YqOsInstanceLock() {
    Release();
}

YqOsInstanceLock::Result YqOsInstanceLock::TryAcquire(const std::string &name) {
    Release();
    // Rejecting separators and dot names keeps the lock file directly inside the runtime folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return Result::Failed;
    }
    const std::string dir = RuntimeDir();
    if (dir.empty()) {
        return Result::Failed;
    }
    const std::string path = dir + "/" + name + ".lock";
    // O_NOFOLLOW refuses a symlink at the lock path. The descriptor stays open even when the lock
    // is then refused, so IsOpen can be true while IsHeld is false.
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        return Result::Failed;
    }
    int ret;
    do {
        ret = flock(m_fd, LOCK_EX | LOCK_NB);
    } while (ret != 0 && errno == EINTR);
    if (ret == 0) {
        m_bHeld = true;
        return Result::Acquired;
    }
    // EWOULDBLOCK means another descriptor holds the lock; any other error is a plain failure.
    return errno == EWOULDBLOCK ? Result::HeldElsewhere : Result::Failed;
}

void YqOsInstanceLock::Release() {
    if (m_fd >= 0) {
        close(m_fd);
    }
    m_fd = -1;
    m_bHeld = false;
}

} // namespace yqos
