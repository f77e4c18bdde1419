/*
 * Buffers bytes from a socket and cuts them into frames of a four-byte little-endian length plus
 * payload. ReadFrom makes room for what the frame under way still needs, by moving it to the front
 * or growing the buffer, then does one non-blocking recv. NextFrame returns a view into the same
 * buffer and moves m_begin past the frame, so a view lasts only until ReadFrom moves or frees the
 * buffer.
 */
#include "FrameReader.h"

#include "BrowserValueCodec.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace browser_engine {

namespace {
uint32_t ReadLength(const char *bytes) {
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    // Bytes 10 00 00 00 give 16.
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}
} // namespace

size_t FrameReader::FrameUnderWay() const {
    if (Pending() < 4) {
        return 0;
    }
    const uint32_t length = ReadLength(m_data.data() + m_begin);
    // A prefix of 16 gives 20; a length above the cap gives 0, the same as a prefix not yet in.
    return length <= browser_codec::kMaxFrameBytes ? 4 + size_t(length) : 0;
}

FrameReader::Read FrameReader::ReadFrom(int fd) {
    if (Pending() == 0) {
        // Once everything is handed out the buffer starts over at its front, and one grown past
        // kKeptBytes is freed.
        m_begin = m_end = 0;
        if (m_data.size() > kKeptBytes) {
            std::string().swap(m_data);
        }
    }
    // A 1 MiB frame with 100 KiB of it pending asks for 924 KiB plus 4, which is above kChunk; any
    // smaller need asks for kChunk.
    const size_t want = std::max(kChunk, FrameUnderWay() > Pending() ? FrameUnderWay() - Pending() : 0);
    if (m_data.size() - m_end < want) {
        // Whatever was handed out goes; the frame under way moves to the front.
        std::memmove(&m_data[0], m_data.data() + m_begin, Pending());
        m_end -= m_begin;
        m_begin = 0;
        if (m_data.size() - m_end < want) {
            m_data.resize(m_end + want);
        }
    }
    const ssize_t n = recv(fd, &m_data[m_end], want, MSG_DONTWAIT);
    if (n > 0) {
        m_end += size_t(n);
        return Read::kData;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return Read::kNothing;
    }
    // n == 0 is end of file; other errors also end the stream.
    return Read::kEnded;
}

FrameReader::Next FrameReader::NextFrame(std::string_view &payload) {
    if (Pending() < 4) {
        return Next::kPartial;
    }
    const uint32_t length = ReadLength(m_data.data() + m_begin);
    if (length > browser_codec::kMaxFrameBytes) {
        return Next::kTooLarge;
    }
    // Pending() is at least 4 here, so the subtraction cannot wrap.
    if (Pending() - 4 < length) {
        return Next::kPartial;
    }
    payload = std::string_view(m_data.data() + m_begin + 4, length);
    m_begin += 4 + size_t(length);
    return Next::kFrame;
}

} // namespace browser_engine
