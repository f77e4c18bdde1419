#include "YqLogFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

YqLogFile::~YqLogFile() {
    Close();
}

bool YqLogFile::Open(const std::string &path) {
    Close();
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return m_fd >= 0;
}

void YqLogFile::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

bool YqLogFile::IsOpen() const {
    return m_fd >= 0;
}

void YqLogFile::Write(const char *data, size_t size) {
    while (m_fd >= 0 && size > 0) {
        const ssize_t written = ::write(m_fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}
