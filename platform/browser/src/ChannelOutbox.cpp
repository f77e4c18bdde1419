#include "ChannelOutbox.h"

#include <sys/socket.h>

#include <cerrno>

namespace browser_engine {

namespace {

// Writes as much of data as the channel takes now; false when it is broken.
bool WriteSome(int fd, const char *data, size_t size, size_t &written) {
    written = 0;
    while (written < size) {
        const ssize_t n = send(fd, data + written, size - written, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            written += size_t(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }
    }
    return true;
}

} // namespace

ChannelOutbox::Result ChannelOutbox::Send(int fd, std::string &frame, Clock::time_point now) {
    if (m_failed) {
        return Result::kFailed;
    }
    if (m_bytes > 0) {
        // Behind bytes that wait already, so that frames go out in order.
        m_bytes += frame.size();
        m_frames.push_back(std::move(frame));
        return Result::kWaiting;
    }
    size_t written = 0;
    if (!WriteSome(fd, frame.data(), frame.size(), written)) {
        Drop();
        return Result::kFailed;
    }
    if (written == frame.size()) {
        return Result::kDone; // the caller keeps its buffer
    }
    m_progress = now; // the time without progress counts from here
    m_offset = written;
    m_bytes = frame.size() - written;
    m_frames.push_back(std::move(frame));
    return Result::kWaiting;
}

ChannelOutbox::Result ChannelOutbox::Flush(int fd, Clock::time_point now) {
    while (!m_failed && !m_frames.empty()) {
        const std::string &front = m_frames.front();
        size_t written = 0;
        if (!WriteSome(fd, front.data() + m_offset, front.size() - m_offset, written)) {
            Drop();
            break;
        }
        if (written > 0) {
            m_progress = now;
        }
        m_offset += written;
        m_bytes -= written;
        if (m_offset < front.size()) {
            break; // no room now
        }
        m_frames.pop_front();
        m_offset = 0;
    }
    if (m_failed) {
        return Result::kFailed;
    }
    return m_bytes > 0 ? Result::kWaiting : Result::kDone;
}

void ChannelOutbox::Drop() {
    m_failed = true;
    m_frames.clear();
    m_offset = 0;
    m_bytes = 0;
}

} // namespace browser_engine
