/*
 * Makes updater runs on one install take turns through a non-blocking exclusive flock on a lock
 * file, polled until the bound passes. The file is opened when the object is built, and a failed
 * open shows up only as kFailed from Acquire.
 */
#include "UpdateLock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <cstdio>
#include <thread>

namespace {

// A name no package entry can give (entry names take "\" for a folder
// separator); being a file, it is never taken for a staging folder.
constexpr char kLockName[] = ".update\\lock";
constexpr std::chrono::milliseconds kPollInterval{100};

} // namespace

UpdateLock::UpdateLock(const std::filesystem::path &target)
    : m_path(target / kLockName), m_file(open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600)) {}

UpdateLock::Result UpdateLock::Acquire(std::chrono::milliseconds bound) {
    if (m_file.Fd() < 0) {
        fprintf(stderr, "YqUpdater, no lock(%s)\n", m_path.c_str());
        return Result::kFailed;
    }
    const auto end = std::chrono::steady_clock::now() + bound;
    bool told = false;
    for (;;) {
        // EINTR retries at once; EWOULDBLOCK means another run holds the lock, so the loop sleeps
        // and tries again until the deadline, and a one-second bound allows about ten tries.
        if (flock(m_file.Fd(), LOCK_EX | LOCK_NB) == 0) {
            return Result::kHeld;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            fprintf(stderr, "YqUpdater, no lock(%s)\n", m_path.c_str());
            return Result::kFailed;
        }
        if (std::chrono::steady_clock::now() >= end) {
            fprintf(stderr, "YqUpdater, another update run still holds(%s)\n", m_path.c_str());
            return Result::kBusy;
        }
        if (!told) {
            fprintf(stderr, "YqUpdater, waiting for another update run(%s)\n", m_path.c_str());
            told = true;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
}
