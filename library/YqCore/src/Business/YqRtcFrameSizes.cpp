/*
 * Keeps one size per source name behind a mutex. Store reports a change against the previous size
 * or kDefault, so a first frame at 1280x720 reports none. After Forget, the next Store compares
 * against kDefault again.
 */
#include "YqRtcFrameSizes.h"

YqRtcFrameSizes &YqRtcFrameSizes::Instance() {
    static YqRtcFrameSizes sizes;
    return sizes;
}

bool YqRtcFrameSizes::Store(const std::string &source, Size size) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_sizes.find(source);
    const Size before = found != m_sizes.end() ? found->second : kDefault;
    m_sizes[source] = size;
    return size != before;
}

YqRtcFrameSizes::Size YqRtcFrameSizes::Get(const std::string &source) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_sizes.find(source);
    return found != m_sizes.end() ? found->second : kDefault;
}

void YqRtcFrameSizes::Forget(const std::string &source) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sizes.erase(source);
}
