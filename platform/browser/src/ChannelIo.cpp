/*
 * Writes whole frames to a channel socket with blocking sends, and lends each thread one reusable
 * encoding buffer; a thread-local flag sends a nested loan to the object's own string.
 */
#include "ChannelIo.h"

#include <sys/socket.h>

#include <cerrno>

namespace browser_engine {

namespace {
thread_local std::string t_scratch;
thread_local bool t_scratchOnLoan = false;
} // namespace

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

FrameScratch::FrameScratch() : m_bytes(t_scratchOnLoan ? &m_own : &t_scratch), m_loaned(!t_scratchOnLoan) {
    if (m_loaned) {
        t_scratchOnLoan = true;
        t_scratch.clear();
    }
}

FrameScratch::~FrameScratch() {
    if (!m_loaned) {
        return;
    }
    // Only a buffer over kKeptBytes is released, by swapping with an empty string, since clear()
    // alone keeps the capacity.
    if (t_scratch.capacity() > kKeptBytes) {
        std::string().swap(t_scratch);
    }
    t_scratchOnLoan = false;
}

} // namespace browser_engine
