#pragma once

// Writing on a process-message channel (one end of a socket pair).

#include <string>

namespace browser_engine {

// Sends the whole frame; false once the channel is closed or fails. A
// closed peer gives false, never SIGPIPE.
bool SendFrame(int fd, const std::string &frame);

// The calling thread's buffer for encoding a frame, empty on loan and kept
// between sends, so that a stream of messages does not allocate each frame
// anew; a large one is given back afterwards. A second loan on the same
// thread gets a buffer of its own.
class FrameScratch {
public:
    static constexpr size_t kKeptBytes = 1024 * 1024;

    FrameScratch();
    ~FrameScratch();
    FrameScratch(const FrameScratch &) = delete;
    FrameScratch &operator=(const FrameScratch &) = delete;

    std::string &Bytes() { return *m_bytes; }

private:
    std::string m_own;
    std::string *m_bytes;
    bool m_loaned;
};

} // namespace browser_engine
