#include "ChannelIo.h"

#include <sys/socket.h>

#include <cerrno>

namespace browser_engine {

bool SendFrame(int fd, const std::string &frame) {
    size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t n = send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

} // namespace browser_engine
