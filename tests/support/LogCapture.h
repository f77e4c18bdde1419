#pragma once

#include <util/base.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// Collects every line given to the engine's log handler while it lives and
// restores the previous handler afterwards. Header-only: link the engine.
class LogCapture {
public:
    LogCapture() {
        {
            std::lock_guard<std::mutex> lock(LiveMutex());
            Live().push_back(this);
        }
        base_get_log_handler(&m_oldHandler, &m_oldParam);
        base_set_log_handler(&LogCapture::Handler, this);
    }
    // A line being logged on another thread may still hold this capture as
    // its handler's parameter: it is taken off the live list first, under the
    // lock that every delivery holds, so such a line is dropped, not written
    // into a destroyed object.
    ~LogCapture() {
        {
            std::lock_guard<std::mutex> lock(LiveMutex());
            Live().erase(std::remove(Live().begin(), Live().end(), this), Live().end());
        }
        base_set_log_handler(m_oldHandler, m_oldParam);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    bool Contains(const std::string &text) const {
        const auto lines = Lines();
        return std::any_of(lines.begin(), lines.end(),
                           [&text](const std::string &line) { return line.find(text) != std::string::npos; });
    }
    size_t Count(const std::string &text) const {
        const auto lines = Lines();
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&text](const std::string &line) {
            return line.find(text) != std::string::npos;
        }));
    }
    std::string All() const {
        std::string all;
        for (const auto &line : Lines()) {
            all += line + "\n";
        }
        return all;
    }

private:
    static void Handler(int, const char *format, va_list args, void *param) {
        auto *self = static_cast<LogCapture *>(param);
        va_list copy;
        va_copy(copy, args);
        const int size = std::vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        std::string line(size > 0 ? static_cast<size_t>(size) : 0, '\0');
        if (size > 0) {
            std::vsnprintf(line.data(), line.size() + 1, format, args);
        }
        std::lock_guard<std::mutex> live(LiveMutex());
        if (std::find(Live().begin(), Live().end(), self) == Live().end()) {
            return;
        }
        std::lock_guard<std::mutex> lock(self->m_mutex);
        self->m_lines.push_back(line);
    }

    static std::mutex &LiveMutex() {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<LogCapture *> &Live() {
        static std::vector<LogCapture *> captures;
        return captures;
    }

    log_handler_t m_oldHandler = nullptr;
    void *m_oldParam = nullptr;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};
