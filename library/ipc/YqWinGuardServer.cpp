#include "YqWinGuardServer.h"

#include "YqGuardSocket.h"

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace YqCom {
namespace {

uint16_t ReadLe16(const unsigned char *p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void ClearEventFd(int fd) {
    uint64_t value = 0;
    while (read(fd, &value, sizeof value) < 0 && errno == EINTR) {
    }
}

// Removes what an earlier, ended service left behind; anything but a socket
// stays and makes the start fail.
bool RemoveStaleSocket(const std::string &path) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    return S_ISSOCK(st.st_mode) && unlink(path.c_str()) == 0;
}

// Receives one packet. A zero-length packet and the end of the connection
// both read as 0 bytes on a sequenced-packet socket, and poll shows the
// hang-up for both once the client has closed; only a packet carries the
// sender's credentials (SO_PASSCRED), so isPacket tells them apart.
ssize_t ReceiveOne(int fd, void *buffer, size_t size, bool &isPacket) {
    iovec iov{buffer, size};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    msghdr message{};
    message.msg_iov = &iov;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    // MSG_TRUNC gives the packet's real size, so a longer one is seen and
    // refused rather than cut.
    const ssize_t n = recvmsg(fd, &message, MSG_TRUNC | MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    isPacket = false;
    for (cmsghdr *header = n >= 0 ? CMSG_FIRSTHDR(&message) : nullptr; header != nullptr;
         header = CMSG_NXTHDR(&message, header)) {
        isPacket = isPacket || (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_CREDENTIALS);
    }
    return n;
}

} // namespace

YqWinGuardServer::YqWinGuardServer() {
    m_record.length = kCommandRecordSize;
    m_record.command = 0;
}

YqWinGuardServer::~YqWinGuardServer() {
    Close();
}

bool YqWinGuardServer::Init(const char *pipeName) {
    Close();
    const std::string path = YqGuardSocket::PathFor(pipeName != nullptr ? pipeName : "");
    m_stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    m_listenFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Bound and listening under a temporary name first, then renamed: a
    // client that sees the socket file can connect at once.
    const std::string temp = path + "." + std::to_string(getpid()) + ".new";
    bool ok = !path.empty() && temp.size() < sizeof addr.sun_path && m_stopFd >= 0 && m_listenFd >= 0 &&
              RemoveStaleSocket(path) && RemoveStaleSocket(temp);
    if (ok) {
        // Accepted sockets inherit it: every packet then carries credentials.
        const int on = 1;
        ok = setsockopt(m_listenFd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) == 0;
    }
    if (ok) {
        std::memcpy(addr.sun_path, temp.c_str(), temp.size() + 1);
        ok = bind(m_listenFd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) == 0;
    }
    if (ok) {
        ok = chmod(temp.c_str(), 0600) == 0 && listen(m_listenFd, 4) == 0 && rename(temp.c_str(), path.c_str()) == 0;
        if (ok) {
            m_strPath = path;
        } else {
            unlink(temp.c_str());
        }
    }
    if (!ok) {
        Close();
        printf("Failed to init deamon service (-1).\n");
        return false;
    }
    return true;
}

bool YqWinGuardServer::Connect() {
    if (m_listenFd < 0) {
        printf("The service is not exits (null).\n");
        return false;
    }
    const int ready = YqGuardSocket::WaitReadable(m_listenFd, m_stopFd);
    if (ready == 0) {
        ClearEventFd(m_stopFd);
    }
    if (ready != 1) {
        return false;
    }
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    if (!YqGuardSocket::PeerIsOwnUser(fd)) {
        printf("Refused a client of another user (-1).\n");
        close(fd);
        return false;
    }
    Disconnect();
    m_connFd = fd;
    return true;
}

int YqWinGuardServer::Read() {
    if (m_connFd < 0) {
        printf("Failed to read data, the service is not exits (-1).\n");
        return -1;
    }
    std::memset(&m_record, 0, sizeof m_record);
    while (!NextRecordFromPacket()) {
        if (!ReceivePacket()) {
            return -1;
        }
    }
    if (m_record.command == 0) {
        Disconnect();
        return -1;
    }
    return 0;
}

bool YqWinGuardServer::NextRecordFromPacket() {
    const size_t remaining = m_nPacketLen - m_nPacketPos;
    if (remaining == 0) {
        return false;
    }
    const unsigned char *start = m_packet + m_nPacketPos;
    const uint16_t length = remaining >= kCommandHeaderSize ? ReadLe16(start) : 0;
    // An empty payload may leave out its zero byte; any other payload must
    // end inside the record, or the text would run past it.
    const bool sized = length >= kCommandHeaderSize && length <= remaining;
    const bool ended = sized && (length == kCommandHeaderSize ||
                                 std::memchr(start + kCommandHeaderSize, 0, length - kCommandHeaderSize) != nullptr);
    if (!ended) {
        printf("Refused a command record (length %u of %zu bytes).\n", static_cast<unsigned>(length), remaining);
        m_nPacketPos = m_nPacketLen;
        return false;
    }
    std::memcpy(&m_record, start, length);
    m_record.length = length;
    m_nPacketPos += length;
    return true;
}

bool YqWinGuardServer::ReceivePacket() {
    m_nPacketLen = m_nPacketPos = 0;
    for (;;) {
        const int ready = YqGuardSocket::WaitReadable(m_connFd, m_stopFd);
        if (ready == 0) {
            ClearEventFd(m_stopFd);
            return false;
        }
        if (ready < 0) {
            Disconnect();
            return false;
        }
        bool isPacket = false;
        const ssize_t n = ReceiveOne(m_connFd, m_packet, sizeof m_packet, isPacket);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (n < 0 || !isPacket) {
            Disconnect(); // the client closed its end or went away
            return false;
        }
        if (n == 0) {
            printf("Refused an empty command packet (-1).\n");
            continue;
        }
        if (static_cast<size_t>(n) > sizeof m_packet) {
            printf("Refused a command packet of %zd bytes (over %u).\n", n, static_cast<unsigned>(kCommandRecordSize));
            continue;
        }
        m_nPacketLen = static_cast<size_t>(n);
        return true;
    }
}

CommandRecord *YqWinGuardServer::Dispatch(IYqReporter *sink, bool *quit) {
    switch (m_record.command) {
    case OpenApp:
        if (sink != nullptr) {
            sink->SendEvent("open_app");
        }
        break;
    case CloseApp:
        if (quit == nullptr) {
            return nullptr;
        }
        *quit = true;
        break;
    default:
        break;
    }
    return &m_record;
}

void YqWinGuardServer::Stop() {
    if (m_stopFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(m_stopFd, &one, sizeof one);
    }
}

void YqWinGuardServer::Disconnect() {
    if (m_connFd >= 0) {
        close(m_connFd);
        m_connFd = -1;
    }
    m_nPacketLen = m_nPacketPos = 0;
}

void YqWinGuardServer::Close() {
    Disconnect();
    if (m_listenFd >= 0) {
        close(m_listenFd);
        m_listenFd = -1;
    }
    if (!m_strPath.empty()) {
        unlink(m_strPath.c_str());
        m_strPath.clear();
    }
    if (m_stopFd >= 0) {
        close(m_stopFd);
        m_stopFd = -1;
    }
}

} // namespace YqCom
