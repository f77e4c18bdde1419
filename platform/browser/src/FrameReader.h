#pragma once

// Reading a process-message channel: collects what arrives and hands out
// whole frames (a 32-bit little-endian payload length, then the payload).

#include <cstddef>
#include <string>
#include <string_view>

namespace browser_engine {

class FrameReader {
public:
    enum class Read {
        kData,
        kNothing, // nothing to read now
        kEnded,   // end of file or an error
    };
    enum class Next {
        kFrame,
        kPartial,  // more bytes needed
        kTooLarge, // the length is above the cap: the stream cannot be trusted
    };
    // Large enough that a frame of a few hundred KiB comes in one read.
    static constexpr size_t kChunk = 256 * 1024;
    // A buffer past this is given back once it is empty.
    static constexpr size_t kKeptBytes = 4 * 1024 * 1024;

    // One read of what the frame under way still needs (at least kChunk),
    // straight into the buffer.
    Read ReadFrom(int fd);
    // The next whole frame's payload, valid until the next ReadFrom.
    Next NextFrame(std::string_view &payload);
    // The whole frame under way, length prefix included, as its prefix
    // tells; 0 when the prefix is not in yet or is above the cap.
    size_t FrameUnderWay() const;

private:
    size_t Pending() const { return m_end - m_begin; }

    std::string m_data; // [m_begin, m_end) is read and not yet handed out
    size_t m_begin = 0;
    size_t m_end = 0;
};

} // namespace browser_engine
