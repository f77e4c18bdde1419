#include "HostLogWatch.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr const char *kCheckLine = "[EnterRoom] 进房状态自检 code = ";
}

HostLogWatch::HostLogWatch() {
    base_get_log_handler(&m_oldHandler, &m_oldParam);
    base_set_log_handler(&HostLogWatch::Handler, this);
}

HostLogWatch::~HostLogWatch() {
    base_set_log_handler(m_oldHandler, m_oldParam);
}

int HostLogWatch::CheckCode() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nCode;
}

int HostLogWatch::CheckCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nCount;
}

void HostLogWatch::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nCode = -1;
    m_nCount = 0;
}

void HostLogWatch::Handler(int level, const char *format, va_list args, void *param) {
    auto *self = static_cast<HostLogWatch *>(param);
    if (std::strstr(format, "进房状态自检") != nullptr) {
        char line[1024];
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(line, sizeof(line), format, copy);
        va_end(copy);
        if (const char *at = std::strstr(line, kCheckLine)) {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            self->m_nCode = std::atoi(at + std::strlen(kCheckLine));
            ++self->m_nCount;
        }
    }
    if (self->m_oldHandler != nullptr) {
        self->m_oldHandler(level, format, args, self->m_oldParam);
    }
}
