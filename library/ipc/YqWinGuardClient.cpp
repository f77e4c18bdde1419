/*
 * Finds the guard service's socket in the private runtime folder, connects to it as a
 * sequenced-packet client and sends command records, one record per packet. Init only waits for
 * the socket file and stores its path. Connect must follow before Send, and it checks that the
 * service runs as our user. Close releases the connection and is also called by Connect and by the
 * destructor.
 */
#include "YqWinGuardClient.h"

#include "YqGuardSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace YqCom {
namespace {

bool IsSocketFile(const std::string &path) {
    // lstat is used so that a link with the socket's name does not count as the socket.
    struct stat st {};
    return !path.empty() && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

} // namespace

YqWinGuardClient::~YqWinGuardClient() {
    Close();
}

bool YqWinGuardClient::Init(const char *pipeName) {
    const std::string path = YqGuardSocket::PathFor(pipeName != nullptr ? pipeName : "");
    // The service creates its socket shortly after it starts; look for it
    // for a bounded time (a file system watch would be no cheaper here).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitForServiceMs);
    // Polls every 20 ms, about 250 checks within kWaitForServiceMs. An empty path from PathFor
    // fails on the first pass.
    while (!IsSocketFile(path)) {
        if (path.empty() || std::chrono::steady_clock::now() >= deadline) {
            printf("Failed to wait a named pipe (-1).\n");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    m_strPipePath = path;
    return true;
}

bool YqWinGuardClient::Connect() {
    Close();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    // The path plus its zero byte must fit in sun_path, hence a size strictly below the array's.
    bool ok = fd >= 0 && !m_strPipePath.empty() && m_strPipePath.size() < sizeof addr.sun_path;
    if (ok) {
        std::memcpy(addr.sun_path, m_strPipePath.c_str(), m_strPipePath.size() + 1);
        // A peer running as another user is dropped the same way as a failed connect.
        ok = connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0 &&
             YqGuardSocket::PeerIsOwnUser(fd);
    }
    if (ok) {
        // kSendTimeoutMs of 5000 gives {5 s, 0 µs}; 1500 would give {1 s, 500000 µs}. A send
        // blocked longer than that fails instead of hanging.
        const timeval timeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        m_fd = fd;
        return true;
    }
    if (fd >= 0) {
        close(fd);
    }
    printf("Failed to connect services (INVALID_HANDLE_VALUE).\n");
    return false;
}

void YqWinGuardClient::Send(const CommandRecord *record) {
    if (record == nullptr) {
        printf("The command is empty (null).\n");
        return;
    }
    if (m_fd < 0) {
        printf("Not found the named pipe (e: INVALID_HANDLE_VALUE).\n");
        return;
    }
    const size_t length = record->length;
    // A record longer than the structure cannot be read from it.
    const bool fits = length >= kCommandHeaderSize && length <= sizeof(CommandRecord);
    // The record goes out as one packet, so a short count is a failure. MSG_NOSIGNAL turns a
    // closed service into an error return rather than SIGPIPE.
    if (fits && send(m_fd, record, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length)) {
        printf("Send command data to service success.\n");
    } else {
        printf("Failed to send command data (-1).\n");
    }
}

void YqWinGuardClient::Close() {
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
    }
}

} // namespace YqCom
