#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace yqbackend {

// A tiny UDP DNS responder on a loopback address, port 53 (Qt's DNS lookup
// always asks port 53, so each responder takes its own 127.0.53.x address).
// It answers A questions for the names it was given, with no records for a
// name given an empty list, and NXDOMAIN for every other name.
class FakeDnsServer {
public:
    FakeDnsServer();
    ~FakeDnsServer();
    FakeDnsServer(const FakeDnsServer &) = delete;
    FakeDnsServer &operator=(const FakeDnsServer &) = delete;

    // False when no loopback address could be bound (port 53 needs root or
    // CAP_NET_BIND_SERVICE).
    bool IsRunning() const { return m_nSocket >= 0; }
    const std::string &Address() const { return m_strAddress; }
    const std::string &Error() const { return m_strError; }

    void SetA(const std::string &name, const std::vector<std::string> &addresses);
    void Remove(const std::string &name);
    // Questions received for a name (any type).
    int QueryCount(const std::string &name) const;

private:
    void Run();
    std::string Answer(const std::string &query);

    int m_nSocket = -1;
    std::string m_strAddress;
    std::string m_strError;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<std::string, std::vector<std::string>> m_records;
    std::map<std::string, int> m_queries;
};

} // namespace yqbackend
