#include "YqNetDetectLogic.h"

#include "YqBackendEnv.h"
#include "YqBusinessManager.h"
#include "YqLogDef.h"
#include "YqNetwork.h"

#include <QAbstractEventDispatcher>
#include <QDnsLookup>
#include <QHostAddress>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

namespace {

constexpr YqNetworkDetectStep kPingStep = static_cast<YqNetworkDetectStep>(5);
constexpr int kDefaultPort = 443;

// "name:port" -> name and port; a bare name keeps the fallback port.
void SplitHostPort(const std::string &host, std::string &name, int &port) {
    name = host;
    const size_t colon = host.rfind(':');
    if (colon == std::string::npos || host.find(':') != colon) {
        return; // no port, or a bare IPv6 address
    }
    char *end = nullptr;
    const long value = std::strtol(host.c_str() + colon + 1, &end, 10);
    if (end != nullptr && *end == '\0' && value > 0 && value <= 65535) {
        name = host.substr(0, colon);
        port = static_cast<int>(value);
    }
}

bool EndsWith(const std::string &text, const std::string &tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The address to connect to, without the system resolver: loopback for
// names under "localhost", a numeric address as it is, else the address the
// backend clients pinned for the host.
std::string ProbeAddress(const std::string &name) {
    if (name == "localhost" || EndsWith(name, ".localhost")) {
        return "127.0.0.1";
    }
    in_addr v4{};
    in6_addr v6{};
    if (inet_pton(AF_INET, name.c_str(), &v4) == 1 || inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
        return name;
    }
    std::string url = "https://" + name + "/";
    std::string host;
    std::string address;
    if (!YqNetwork::GetInstance()->TransformHostUrl(url, host, address)) {
        return {};
    }
    return address;
}

// Owns a socket descriptor.
class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    ~Socket() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Socket(const Socket &) = delete;
    Socket &operator=(const Socket &) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

// Opens a TCP connection to the address within the bound; true when it opened.
bool ConnectWithin(const std::string &address, int port, int timeoutMs) {
    sockaddr_storage storage{};
    socklen_t length = 0;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
    if (inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<uint16_t>(port));
        length = sizeof(sockaddr_in);
    } else if (inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<uint16_t>(port));
        length = sizeof(sockaddr_in6);
    } else {
        return false;
    }
    const Socket socket(::socket(storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (socket.Get() < 0) {
        return false;
    }
    if (::connect(socket.Get(), reinterpret_cast<const sockaddr *>(&storage), length) == 0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        return false;
    }
    pollfd descriptor{socket.Get(), POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&descriptor, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) {
        return false;
    }
    int error = 0;
    socklen_t size = sizeof(error);
    return ::getsockopt(socket.Get(), SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

} // namespace

// A round trip waiting on the Logic queue. A task the queue drops unrun
// (no queue, or stopped before its turn) still answers the view: -1.
class YqNetDetectLogic::PingRequest {
public:
    PingRequest(YqNetDetectLogic *pLogic, IYqNetDetect *pView) : m_pLogic(pLogic), m_pView(pView) {}
    ~PingRequest() {
        if (!m_bRan.load()) {
            YQ_LOG_WARN("ping task was not run");
            m_pLogic->NotifyNetDetectResult(kPingStep, -1, m_pView);
        }
    }
    PingRequest(const PingRequest &) = delete;
    PingRequest &operator=(const PingRequest &) = delete;

    void Run() {
        m_bRan = true;
        m_pLogic->CalculatePingRtt(YqBackendEnv::NetDetectServerHost(), m_pView);
    }

private:
    YqNetDetectLogic *m_pLogic;
    IYqNetDetect *m_pView;
    std::atomic<bool> m_bRan{false};
};

YqNetDetectLogic::YqNetDetectLogic() = default;

YqNetDetectLogic::~YqNetDetectLogic() = default;

YqNetDetectLogic::YqNetDetectLogic(const YqNetDetectLogic &other) : YqSingleton<YqNetDetectLogic>(other) {
    const auto lock = other.m_viewCalls.Lock();
    m_vecViews = other.m_vecViews;
}

YqNetDetectLogic &YqNetDetectLogic::operator=(const YqNetDetectLogic &other) {
    if (this != &other) {
        std::vector<IYqNetDetect *> views;
        {
            const auto lock = other.m_viewCalls.Lock();
            views = other.m_vecViews;
        }
        const auto lock = m_viewCalls.Lock();
        m_vecViews = std::move(views);
    }
    return *this;
}

void YqNetDetectLogic::Attach(IYqNetDetect *pView) {
    if (pView == nullptr) {
        return;
    }
    const auto lock = m_viewCalls.Lock();
    m_vecViews.push_back(pView);
}

void YqNetDetectLogic::Dettach(IYqNetDetect *pView) {
    if (pView == nullptr) {
        return;
    }
    auto lock = m_viewCalls.Lock();
    m_vecViews.erase(std::remove(m_vecViews.begin(), m_vecViews.end(), pView), m_vecViews.end());
    m_viewCalls.WaitForCalls(lock, pView);
}

size_t YqNetDetectLogic::ViewCount() const {
    const auto lock = m_viewCalls.Lock();
    return m_vecViews.size();
}

void YqNetDetectLogic::StartDetect(YqNetworkDetectStep step, IYqNetDetect *pView) {
    switch (static_cast<int>(step)) {
    case 0:
    case 1:
    case 4:
        DetectDomainConnect(YqBackendEnv::NetDetectWebHost(), step, pView);
        break;
    case 2:
        DetectDomainConnect(YqBackendEnv::NetDetectServerHost(), step, pView);
        break;
    case 5: {
        auto request = std::make_shared<PingRequest>(this, pView);
        YqBusinessManager *manager = YqBusinessManager::GetInstance();
        if (manager != nullptr) {
            manager->AddRoomExecuteTask([request] { request->Run(); }, "CalculatePingRtt",
                                        YqCommonDef::TASK_EXEC_ALWAYS);
        }
        break; // a dropped task answers -1 as it goes
    }
    default:
        break;
    }
}

void YqNetDetectLogic::DetectDomainConnect(const std::string &strHost, YqNetworkDetectStep step, IYqNetDetect *pView) {
    std::string name;
    int port = kDefaultPort;
    SplitHostPort(strHost, name, port);
    if (QAbstractEventDispatcher::instance(QThread::currentThread()) == nullptr) {
        // Nobody would ever hear the look-up finish on this thread.
        YQ_LOG_WARN("no event loop for the look-up of %s", name.c_str());
        NotifyNetDetectResult(step, 1, pView);
        return;
    }
    auto *lookup = new QDnsLookup(QDnsLookup::A, QString::fromStdString(name));
    const std::string server = YqBackendEnv::DnsServer();
    if (!server.empty()) {
        lookup->setNameserver(QHostAddress(QString::fromStdString(server)));
    }
    auto *bound = new QTimer(lookup);
    bound->setSingleShot(true);
    auto delivered = std::make_shared<bool>(false);
    auto finish = [this, lookup, step, pView, delivered](int result) {
        if (*delivered) {
            return;
        }
        *delivered = true;
        NotifyNetDetectResult(step, result, pView);
        lookup->deleteLater();
    };
    QObject::connect(
        lookup, &QDnsLookup::finished, lookup,
        [lookup, finish] { finish(lookup->error() == QDnsLookup::NoError ? 0 : 1); }, Qt::DirectConnection);
    QObject::connect(bound, &QTimer::timeout, lookup, [lookup, finish, name] {
        YQ_LOG_WARN("look-up of %s timed out", name.c_str());
        finish(1);
        lookup->abort();
    });
    bound->start(YqBackendEnv::NetDetectTimeoutMs());
    lookup->lookup();
}

void YqNetDetectLogic::CalculatePingRtt(const std::string &strHost, IYqNetDetect *pView) {
    const int rtt = Prober()(strHost, YqBackendEnv::NetDetectTimeoutMs());
    YQ_LOG_INFO("round trip to %s: %d ms", strHost.c_str(), rtt);
    NotifyNetDetectResult(kPingStep, rtt, pView);
}

void YqNetDetectLogic::SetRttProber(RttProber prober) {
    std::lock_guard<std::mutex> lock(m_proberMutex);
    m_rttProber = std::move(prober);
}

YqNetDetectLogic::RttProber YqNetDetectLogic::Prober() const {
    std::lock_guard<std::mutex> lock(m_proberMutex);
    return m_rttProber ? m_rttProber : RttProber(&YqNetDetectLogic::ProbeTcpRtt);
}

int YqNetDetectLogic::ProbeTcpRtt(const std::string &strHost, int timeoutMs) {
    std::string name;
    int port = kDefaultPort;
    SplitHostPort(strHost, name, port);
    const std::string address = ProbeAddress(name);
    if (address.empty()) {
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    if (!ConnectWithin(address, port, timeoutMs)) {
        return -1;
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

void YqNetDetectLogic::NotifyNetDetectResult(YqNetworkDetectStep step, int result, IYqNetDetect *pView) {
    if (pView == nullptr) {
        return;
    }
    long entries = 0;
    {
        const auto lock = m_viewCalls.Lock();
        entries = std::count(m_vecViews.begin(), m_vecViews.end(), pView);
    }
    // One delivery per entry of the view, ending early when the view detaches meanwhile.
    for (long i = 0; i < entries; ++i) {
        auto lock = m_viewCalls.Lock();
        if (std::find(m_vecViews.begin(), m_vecViews.end(), pView) == m_vecViews.end()) {
            break;
        }
        const YqViewCalls::Call call = m_viewCalls.Begin(lock, pView);
        lock.unlock();
        pView->UpdateDetectResult(step, result);
    }
}
