#pragma once

#include <atomic>
#include <cstdint>

namespace qcloud_cos {

// Follows one streamed transfer: its total size, what has been sent, and
// the caller's user data that every progress call carries.
class TransferHandler {
public:
    TransferHandler() = default;
    explicit TransferHandler(uint64_t totalSize) : m_total(totalSize) {}

    uint64_t GetTotalSize() const { return m_total; }
    void SetTotalSize(uint64_t size) { m_total = size; }
    uint64_t GetProgress() const { return m_progress; }
    void UpdateProgress(uint64_t transferred) { m_progress = transferred; }
    void *GetUserData() const { return m_userData; }
    void SetUserData(void *userData) { m_userData = userData; }

private:
    uint64_t m_total = 0;
    std::atomic<uint64_t> m_progress{0};
    void *m_userData = nullptr;
};

} // namespace qcloud_cos
