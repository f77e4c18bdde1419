#pragma once

// The frames waiting to go out on one channel, oldest first. Writes never
// block: what the peer does not take at once waits here until the channel
// has room again. Not locked: its owner guards it.

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>

namespace browser_engine {

class ChannelOutbox {
public:
    using Clock = std::chrono::steady_clock;
    enum class Result {
        kDone,    // nothing waits
        kWaiting, // bytes wait for room on the channel
        kFailed,  // the channel is closed or broken: nothing more goes out
    };

    // Writes what the channel takes of frame now, when nothing waits before
    // it, and keeps the rest. A frame that is kept is taken (moved, not
    // copied); one written whole is left to the caller.
    Result Send(int fd, std::string &frame, Clock::time_point now);
    // Writes what waits, as far as the channel takes it now.
    Result Flush(int fd, Clock::time_point now);

    size_t Bytes() const { return m_bytes; }
    // What waits behind the frame being written.
    size_t BytesBehind() const { return m_frames.empty() ? 0 : m_bytes - (m_frames.front().size() - m_offset); }
    bool Waiting() const { return m_bytes > 0; }
    bool Failed() const { return m_failed; }
    // When the peer last took bytes, or when bytes began to wait.
    Clock::time_point LastProgress() const { return m_progress; }
    // Discards what waits; nothing more goes out.
    void Drop();

private:
    std::deque<std::string> m_frames;
    size_t m_offset = 0; // bytes of the first frame already written
    size_t m_bytes = 0;  // still to write
    Clock::time_point m_progress;
    bool m_failed = false;
};

} // namespace browser_engine
