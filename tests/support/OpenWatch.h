#pragma once

// Which files of one folder were opened, through inotify: the kernel queues
// the event inside the open call itself, so once a call returns, whatever it
// opened is in Opened() without any wait.

#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>
#include <set>
#include <string>

class OpenWatch {
public:
    explicit OpenWatch(const std::string &folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        m_bWatching = m_fd >= 0 && inotify_add_watch(m_fd, folder.c_str(), IN_OPEN) >= 0;
    }
    ~OpenWatch() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool Watching() const { return m_bWatching; }

    // Names of the folder's files opened since the watch began.
    const std::set<std::string> &Opened() {
        alignas(inotify_event) char buffer[4096];
        ssize_t length = 0;
        while ((length = read(m_fd, buffer, sizeof(buffer))) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0) {
                    m_opened.insert(event->name);
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return m_opened;
    }
    bool WasOpened(const std::string &name) { return Opened().count(name) > 0; }

private:
    int m_fd = -1;
    bool m_bWatching = false;
    std::set<std::string> m_opened;
};
