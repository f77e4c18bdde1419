#pragma once

#include <cstddef>
#include <istream>
#include <streambuf>

// An input stream over bytes that stay where they are, so a part goes out
// straight from the part buffer. It seeks within those bytes, which lets the
// client tell the part's length from the stream.
class TxCosPartStream : public std::istream {
public:
    TxCosPartStream(const char *data, size_t size) : std::istream(nullptr), m_buf(data, size) { rdbuf(&m_buf); }
    TxCosPartStream(const TxCosPartStream &) = delete;
    TxCosPartStream &operator=(const TxCosPartStream &) = delete;

private:
    class Buffer : public std::streambuf {
    public:
        Buffer(const char *data, size_t size) {
            // Only ever read: the get area needs a non-const pointer.
            char *const begin = const_cast<char *>(data);
            setg(begin, begin, begin + size);
        }

    protected:
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override {
            if ((which & std::ios_base::in) == 0) {
                return pos_type(off_type(-1));
            }
            const off_type size = egptr() - eback();
            const off_type from = dir == std::ios_base::beg ? 0 : dir == std::ios_base::cur ? gptr() - eback() : size;
            const off_type to = from + off;
            if (to < 0 || to > size) {
                return pos_type(off_type(-1));
            }
            setg(eback(), eback() + to, egptr());
            return pos_type(to);
        }
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
            return seekoff(off_type(pos), std::ios_base::beg, which);
        }
    };

    Buffer m_buf;
};
