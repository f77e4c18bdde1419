/*
 * Replaces a file in one step. mkostemp creates a unique temporary file beside the target, and the
 * text is written, flushed with fsync and renamed over the path. Any failure unlinks the temporary
 * file and leaves the target untouched. A hook guarded by its own mutex can look at the temporary
 * file just before the rename.
 */
#include "YqAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace {

std::mutex g_hookMutex;
std::function<void(const std::string &)> g_beforeRename;

// Loops because write may take fewer bytes than asked, retries on EINTR, and treats a zero return
// as failure so the loop cannot spin.
bool WriteAll(int fd, const std::string &text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

bool YqAtomicFile::Write(const std::string &path, const std::string &text, unsigned mode) {
    std::string pattern = path + ".tmpXXXXXX";
    // mkostemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC); // created 0600: no moment of wider access
    if (fd < 0) {
        return false;
    }
    const std::string tempPath = name.data();
    // The mask keeps only permission bits, so for example 04755 becomes 0755.
    bool ok = fchmod(fd, static_cast<mode_t>(mode & 0777)) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
    // close runs even after an earlier failure, and a failing close also fails the write.
    ok = close(fd) == 0 && ok;
    if (ok) {
        std::function<void(const std::string &)> hook;
        {
            std::lock_guard<std::mutex> lock(g_hookMutex);
            // The hook is copied under the lock and called outside it, so a hook that calls
            // SetBeforeRenameHook cannot deadlock.
            hook = g_beforeRename;
        }
        if (hook) {
            hook(tempPath);
        }
        ok = std::rename(tempPath.c_str(), path.c_str()) == 0;
    }
    if (!ok) {
        unlink(tempPath.c_str());
    }
    return ok;
}

void YqAtomicFile::SetBeforeRenameHook(std::function<void(const std::string &)> hook) {
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_beforeRename = std::move(hook);
}
