#pragma once

// What both ends of the guard socket share: where the socket lives and who
// may be on the other side. The socket is a Unix SOCK_SEQPACKET socket in
// the user's runtime folder, which must be ours and closed to others (0700).

#include <string>

namespace YqCom {

class YqGuardSocket {
public:
    // "<runtime folder>/<name>", "" when the name is not a plain file name
    // or the runtime folder is missing, not ours or open to others.
    static std::string PathFor(const std::string &name);
    // True when folder is a real folder of ours with mode 0700 (no access
    // for group or others).
    static bool IsPrivateFolder(const std::string &folder);
    // True when the process on the other end of fd runs as our user.
    static bool PeerIsOwnUser(int fd);
    // Waits until fd is readable or stopFd is signalled: 1 fd ready, 0 stop,
    // -1 failure. timeoutMs < 0 waits without a bound.
    static int WaitReadable(int fd, int stopFd, int timeoutMs = -1);
};

} // namespace YqCom
