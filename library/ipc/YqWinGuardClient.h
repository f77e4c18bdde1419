#pragma once

#include "YqCom.h"

#include <string>

namespace YqCom {

// The client end of the guard socket: connects to the service's socket and
// writes command records, one packet each.
class YqWinGuardClient : public IYqClient {
public:
    YqWinGuardClient() = default;
    ~YqWinGuardClient() override;
    YqWinGuardClient(const YqWinGuardClient &) = delete;
    YqWinGuardClient &operator=(const YqWinGuardClient &) = delete;

    bool Init(const char *pipeName) override;
    void Close() override;
    int Read() override { return -1; }
    void Send(const CommandRecord *record) override;
    CommandRecord *Dispatch(IYqReporter *, bool *) override { return nullptr; }
    bool Connect() override;

    static constexpr int kWaitForServiceMs = 5000;
    static constexpr int kSendTimeoutMs = 5000;

private:
    std::string m_strPipePath; // the socket's path, "" until Init found it
    int m_fd = -1;
};

} // namespace YqCom
