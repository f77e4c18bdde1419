#include "YqLogFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

YqLogFile::~YqLogFile() {
    Close();
}

bool YqLogFile::Open(const std::string &path) {
    Close();
    // The log is the user's own, as the login record is.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    struct stat info {};
    if (m_fd >= 0 && fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
        (info.st_mode & 077) != 0) {
        fchmod(m_fd, 0600); // a file of that name from before keeps no wider bits
    }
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
