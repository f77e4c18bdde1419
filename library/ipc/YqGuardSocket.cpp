/*
 * Helps a per-user Unix socket: PathFor places a name in the runtime folder only when that folder
 * is this user's and closed to others and the path fits sun_path, PeerIsOwnUser compares the
 * peer's uid, and WaitReadable polls with an optional stop descriptor.
 */
#include "YqGuardSocket.h"

#include "YqOsInstanceLock.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>

namespace YqCom {

std::string YqGuardSocket::PathFor(const std::string &name) {
    // No slashes or dot names, so the path stays inside the folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        return {};
    }
    const std::string folder = yqos::RuntimeDir();
    if (folder.empty() || !IsPrivateFolder(folder)) {
        return {};
    }
    const std::string path = folder + "/" + name;
    // The path plus its terminating NUL must fit.
    if (path.size() >= sizeof(sockaddr_un{}.sun_path)) {
        return {};
    }
    return path;
}

bool YqGuardSocket::IsPrivateFolder(const std::string &folder) {
    struct stat st {};
    // lstat does not follow a symlink, so a link to another folder fails the directory test.
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

bool YqGuardSocket::PeerIsOwnUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && len == sizeof cred && cred.uid == getuid();
}

// Returns 1 when readable, 0 when stopFd is signalled, which wins over data, and -1 on timeout or
// error; a negative stopFd polls fd alone.
int YqGuardSocket::WaitReadable(int fd, int stopFd, int timeoutMs) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const nfds_t count = stopFd >= 0 ? 2 : 1;
    int ret;
    do {
        // An interrupted poll restarts with the full timeout.
        ret = poll(fds, count, timeoutMs);
    } while (ret < 0 && errno == EINTR);
    if (ret < 0) {
        return -1;
    }
    if (count == 2 && (fds[1].revents & POLLIN) != 0) {
        return 0;
    }
    if (ret == 0) {
        return -1;
    }
    // A hang-up also counts as readable: the next receive sees the end.
    return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : -1;
}

} // namespace YqCom
