// The remote-debugging listener: a TCP port on 127.0.0.1 only.
#include "EngineState.h"
#include "cef_log.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace browser_engine {

// Binds a listening TCP socket to the loopback address and records it in the engine state. Returns
// the descriptor, or -1 when socket creation, binding or listening fails; after a failed bind or
// listen the socket is closed and errno is logged.
int OpenDebugListener(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    const int one = 1;
    // SO_REUSEADDR lets a restarted engine bind the port while an earlier socket lingers in
    // TIME_WAIT; its result is not checked.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
        LOG(ERROR) << "Cannot listen for remote debugging on 127.0.0.1:" << port << ": " << std::strerror(errno);
        close(fd);
        return -1;
    }
    // Descriptor and port are published under the state mutex, and cef_shutdown later closes the
    // descriptor there. The IO thread watches the listener only if it already exists.
    EngineState &state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.debugListenFd = fd;
    state.debugPort = port;
    if (state.io) {
        state.io->WatchListener(fd);
    }
    LOG(INFO) << "Remote debugging on 127.0.0.1:" << port;
    return fd;
}

} // namespace browser_engine
