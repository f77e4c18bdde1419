/*
 * Copies one zip entry to a file descriptor through a chain of steps. CopyCurrentEntry opens the
 * entry raw, so minizip hands over the stored bytes. CopyData reads them in chunks: Inflater
 * decodes deflated data, and stored data goes straight on. EntrySink counts, checksums and writes
 * each decoded piece. Both paths end in the same EntrySink, so the declared size and CRC are
 * checked in one place. Every call works on the archive's current entry, so the caller must
 * position it first.
 */
#include "ZipEntryReader.h"

#include "WriteAll.h"

#include <zlib.h>

#include <algorithm>
#include <vector>

namespace {

constexpr size_t kChunk = 64 * 1024;

// Counts, checks and writes what the entry yields.
class EntrySink {
public:
    EntrySink(const PackageEntry &entry, int fd) : m_entry(entry), m_fd(fd) {}

    // Room for the next piece: one byte more than the entry may still yield,
    // so that data past the declared size shows without being written.
    size_t Room(size_t buffer) const {
        // Example: with a size of 100 and 100 bytes already written, the room is 1. Any byte that
        // inflate still produces lands there, and Put then rejects it.
        return static_cast<size_t>(std::min<uint64_t>(buffer, m_entry.size - m_written + 1));
    }
    bool Put(const unsigned char *data, size_t size) {
        // m_written never exceeds m_entry.size, so this subtraction cannot wrap, and a piece that
        // would pass the declared size is refused before anything is written.
        if (size > m_entry.size - m_written) {
            return false;
        }
        m_written += size;
        m_crc = crc32_z(m_crc, data, size);
        return WriteAll(m_fd, data, size);
    }
    bool Complete() const { return m_written == m_entry.size && m_crc == m_entry.crc; }

private:
    const PackageEntry &m_entry;
    const int m_fd;
    uint64_t m_written = 0;
    // crc32_z over no data gives zlib's starting CRC value.
    uLong m_crc = crc32_z(0, nullptr, 0);
};

// Owns a raw inflate stream.
class Inflater {
public:
    // -MAX_WBITS selects raw deflate with no zlib header, which is how zip stores data and what
    // the raw open in CopyCurrentEntry returns.
    Inflater() { m_ok = inflateInit2(&m_stream, -MAX_WBITS) == Z_OK; }
    ~Inflater() {
        if (m_ok) {
            inflateEnd(&m_stream);
        }
    }
    Inflater(const Inflater &) = delete;
    Inflater &operator=(const Inflater &) = delete;

    bool Ok() const { return m_ok; }
    bool Ended() const { return m_ended; }

    // Inflates one piece of compressed data into the sink.
    bool Feed(unsigned char *data, size_t size, EntrySink &sink) {
        m_stream.next_in = data;
        m_stream.avail_in = static_cast<uInt>(size);
        do {
            const size_t room = sink.Room(m_out.size());
            m_stream.next_out = m_out.data();
            m_stream.avail_out = static_cast<uInt>(room);
            const int ret = inflate(&m_stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only means no progress was possible with these buffers, for example when
            // the input is used up, so it is not treated as a failure.
            if (ret != Z_OK && ret != Z_STREAM_END && ret != Z_BUF_ERROR) {
                return false;
            }
            m_ended = ret == Z_STREAM_END;
            // The bytes produced are room minus what is left of avail_out. The extra byte that
            // Room allowed is rejected here.
            if (!sink.Put(m_out.data(), room - m_stream.avail_out)) {
                return false;
            }
        } while (m_stream.avail_out == 0 && !m_ended);
        return true;
    }

private:
    z_stream m_stream{};
    std::vector<unsigned char> m_out = std::vector<unsigned char>(kChunk);
    bool m_ok = false;
    bool m_ended = false;
};

bool CopyData(unzFile zip, int method, EntrySink &sink) {
    Inflater inflater;
    // The Inflater is built even for stored entries, and a failed init only matters when the entry
    // is deflated.
    if (method == Z_DEFLATED && !inflater.Ok()) {
        return false;
    }
    std::vector<unsigned char> in(kChunk);
    // Reading stops once the deflate stream has ended, so compressed bytes after its end are never
    // fed.
    while (!inflater.Ended()) {
        const int got = unzReadCurrentFile(zip, in.data(), static_cast<unsigned>(in.size()));
        if (got < 0) {
            return false;
        }
        // Zero means the entry's data is exhausted.
        if (got == 0) {
            break;
        }
        const bool ok = method == Z_DEFLATED ? inflater.Feed(in.data(), static_cast<size_t>(got), sink)
                                             : sink.Put(in.data(), static_cast<size_t>(got));
        if (!ok) {
            return false;
        }
    }
    // A deflated entry whose stream never reached its end is cut short and fails. Stored entries
    // rely on sink.Complete for their length.
    return method != Z_DEFLATED || inflater.Ended();
}

} // namespace

bool CopyCurrentEntry(unzFile zip, const PackageEntry &entry, const std::string &password, int fd) {
    int method = 0;
    int level = 0;
    // raw = 1 makes minizip return the entry's bytes without inflating them. An empty password
    // opens the entry without one.
    if (unzOpenCurrentFile3(zip, &method, &level, 1, password.empty() ? nullptr : password.c_str()) != UNZ_OK) {
        return false;
    }
    EntrySink sink(entry, fd);
    // Methods other than stored (0) and deflate are refused before any data is read.
    const bool copied = (method == 0 || method == Z_DEFLATED) && CopyData(zip, method, sink) && sink.Complete();
    // The close comes first in the expression, so it runs even when the copy failed, and the
    // archive is left with no entry open.
    return unzCloseCurrentFile(zip) == UNZ_OK && copied;
}
