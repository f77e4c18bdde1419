/*
 * A fake DNS server for tests that binds UDP port 53 on a free 127.0.53.x address. A background
 * thread answers queries for names set with SetA and counts every query per name. Answer parses
 * one question, looks up the lowercased name under m_mutex and builds an authoritative reply that
 * echoes the question, with NXDOMAIN for names never set. If no address can be bound, no thread
 * starts and m_strError keeps the last error.
 */
#include "FakeDnsServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>

namespace yqbackend {
namespace {

constexpr uint16_t kTypeA = 1;
constexpr uint8_t kRcodeNxDomain = 3;
constexpr size_t kHeaderSize = 12;

// "Api.YQ.localhost." and "api.yq.localhost" share one record and one query count.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    while (!text.empty() && text.back() == '.') {
        text.pop_back();
    }
    return text;
}

void Put16(std::string &out, uint16_t value) {
    out.push_back(static_cast<char>(value >> 8));
    out.push_back(static_cast<char>(value & 0xff));
}

uint16_t Get16(const std::string &data, size_t pos) {
    return static_cast<uint16_t>((static_cast<uint8_t>(data[pos]) << 8) | static_cast<uint8_t>(data[pos + 1]));
}

// Reads the question's name; returns the offset after it, 0 on a malformed one.
size_t ReadName(const std::string &data, size_t pos, std::string &name) {
    // Each label is length-prefixed: bytes 3 'a' 'p' 'i' 0 at offset 12 give "api" and return 17.
    while (pos < data.size()) {
        const uint8_t len = static_cast<uint8_t>(data[pos]);
        if (len == 0) {
            return pos + 1;
        }
        // A length byte with either top bit set, as in a compression pointer, or a label running
        // past the data gives 0.
        if ((len & 0xc0) != 0 || pos + 1 + len > data.size()) {
            return 0;
        }
        if (!name.empty()) {
            name += '.';
        }
        name.append(data, pos + 1, len);
        pos += 1 + len;
    }
    return 0;
}

} // namespace

FakeDnsServer::FakeDnsServer() {
    std::random_device seed;
    std::mt19937 random(seed());
    // A random start makes separate instances likely to try different addresses first. The modulo
    // keeps the last byte in 1..250: start 120 tries .121 first and wraps from .250 to .1.
    const int start = static_cast<int>(random() % 200);
    for (int i = 0; i < 200 && m_nSocket < 0; ++i) {
        const std::string address = "127.0.53." + std::to_string(1 + (start + i) % 250);
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            m_strError = std::strerror(errno);
            return;
        }
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(53);
        inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
        if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0) {
            m_nSocket = fd;
            m_strAddress = address;
            break;
        }
        m_strError = std::strerror(errno);
        close(fd);
        // A permission error would repeat for every address, so the search stops; other errors,
        // such as an address in use, move on to the next one.
        if (errno == EACCES || errno == EPERM) {
            return;
        }
    }
    if (m_nSocket >= 0) {
        m_thread = std::thread([this] { Run(); });
    }
}

FakeDnsServer::~FakeDnsServer() {
    // Run checks m_bStop at least every 50 ms, so the join returns soon after.
    m_bStop = true;
    if (m_thread.joinable()) {
        m_thread.join();
    }
    if (m_nSocket >= 0) {
        close(m_nSocket);
    }
}

void FakeDnsServer::SetA(const std::string &name, const std::vector<std::string> &addresses) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records[Lower(name)] = addresses;
}

void FakeDnsServer::Remove(const std::string &name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_records.erase(Lower(name));
}

// Counts each parsed query for the name, of any type, known or not.
int FakeDnsServer::QueryCount(const std::string &name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_queries.find(Lower(name));
    return it == m_queries.end() ? 0 : it->second;
}

void FakeDnsServer::Run() {
    char buffer[1500];
    while (!m_bStop) {
        pollfd pfd{m_nSocket, POLLIN, 0};
        if (poll(&pfd, 1, 50) <= 0) {
            continue;
        }
        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        const ssize_t got =
            recvfrom(m_nSocket, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (got <= 0) {
            continue;
        }
        const std::string reply = Answer(std::string(buffer, static_cast<size_t>(got)));
        // A malformed query gets no reply at all.
        if (!reply.empty()) {
            sendto(m_nSocket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr *>(&from), fromLen);
        }
    }
}

std::string FakeDnsServer::Answer(const std::string &query) {
    // Offset 4 holds the question count; only a full 12-byte header with exactly one question is
    // answered.
    if (query.size() < kHeaderSize || Get16(query, 4) != 1) {
        return std::string();
    }
    std::string name;
    const size_t nameEnd = ReadName(query, kHeaderSize, name);
    // Type and class take four more bytes after the name.
    if (nameEnd == 0 || nameEnd + 4 > query.size()) {
        return std::string();
    }
    const uint16_t type = Get16(query, nameEnd);
    name = Lower(name);

    bool known = false;
    std::vector<std::string> addresses;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_queries[name];
        const auto it = m_records.find(name);
        if (it != m_records.end()) {
            known = true;
            addresses = it->second;
        }
    }
    // A known name asked for another type gets success with no answers.
    if (type != kTypeA) {
        addresses.clear();
    }

    std::string reply = query.substr(0, 2); // id
    const uint8_t rd = static_cast<uint8_t>(query[2]) & 0x01;
    reply.push_back(static_cast<char>(0x84 | rd)); // response, authoritative
    // 0x80 sets recursion available; the low bits carry the response code, 0 or NXDOMAIN.
    reply.push_back(static_cast<char>(0x80 | (known ? 0 : kRcodeNxDomain)));
    Put16(reply, 1);
    Put16(reply, static_cast<uint16_t>(addresses.size()));
    Put16(reply, 0);
    Put16(reply, 0);
    // Copies the question unchanged, so its name sits at offset 12, where the answer pointers
    // point.
    reply.append(query, kHeaderSize, nameEnd + 4 - kHeaderSize);
    for (const std::string &address : addresses) {
        in_addr addr{};
        inet_pton(AF_INET, address.c_str(), &addr);
        Put16(reply, 0xc00c); // pointer to the question's name
        Put16(reply, kTypeA);
        Put16(reply, 1); // IN
        // This and the next field make a 32-bit TTL of 60 seconds.
        Put16(reply, 0);
        Put16(reply, 60); // TTL
        // The data length is four bytes: the IPv4 address in network order from inet_pton.
        Put16(reply, 4);
        reply.append(reinterpret_cast<const char *>(&addr), 4);
    }
    return reply;
}

} // namespace yqbackend
