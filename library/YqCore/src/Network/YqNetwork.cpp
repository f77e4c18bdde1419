/*
 * Turns backend requests into YqHttp transfers, using a snapshot of the settings, optional pinning
 * of hosts to IPv4 addresses and controlled shut-down. RequestAsync and RequestSync call Perform,
 * which calls SendRequest: it builds the URL with GenerateUrl, pins via TransformHostUrl and makes
 * up to two attempts. Host entries live in m_hostCache and are resolved by Qt DNS lookups on the
 * owner thread. Those run in place in a nested loop, or for pool threads through sigLookupHost and
 * a bounded condition wait. A timer re-looks up failing hosts. ShutDown stops lookups, then waits
 * on the request counter and aborts requests after a grace period.
 */
#include "YqNetwork.h"

#include "Cache.h"
#include "ThreadPool.h"
#include "YqBackendEnv.h"
#include "YqCommonQuery.h"
#include "YqConfig.h"
#include "YqHttp.h"
#include "YqLogDef.h"
#include "YqRedact.h"

#include <json11.hpp>

#include <QDnsLookup>
#include <QEventLoop>
#include <QHostAddress>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <vector>

namespace {

constexpr size_t kPoolThreads = 6;
constexpr auto kRetryDelay = std::chrono::seconds(1);
// Requests still running at shut-down get this long to end by themselves
// (one waiting for a lookup goes on unpinned), then they are aborted and get
// the second bound, longer than libcurl's progress interval in which an
// aborted transfer ends.
constexpr auto kRequestsGrace = std::chrono::seconds(2);
constexpr auto kRequestsEndBound = std::chrono::seconds(5);

// Only these curl codes earn a second attempt; any other code, including a failed name resolution,
// ends the loop after the first attempt.
bool Retryable(int code) {
    return code == CURLE_COULDNT_CONNECT || code == CURLE_OPERATION_TIMEDOUT || code == CURLE_SSL_CONNECT_ERROR ||
           code == CURLE_AGAIN;
}

std::string CacheText(const char *key) {
    return Cache::GetInstance()->GetString(key);
}

bool HostPort(const std::string &url, std::string &host, int &port) {
    const QUrl parsed(QString::fromStdString(url));
    host = parsed.host().toStdString();
    port = parsed.port(parsed.scheme() == QLatin1String("http") ? 80 : 443);
    return !host.empty();
}

// Logs an answer that arrived with a 2xx status by what its envelope says.
void PrintErrorResp(const std::string &strUrl, const std::string &strBody, const std::string &strResp) {
    const std::string url = YqRedact::Url(strUrl);
    const std::string body = YqRedact::Body(strBody);
    std::string err;
    const json11::Json json = json11::Json::parse(strResp, err);
    // Checked in order: unparsable text, then an envelope lacking a numeric code or string msg,
    // then a non-zero code, which is logged as an error with the redacted answer.
    if (!err.empty() || json.is_null()) {
        YQ_LOG_ERROR("[Api] JsonResp null: req.url = %s req.body = %s", url.c_str(), body.c_str());
    } else if (!json["code"].is_number() || !json["msg"].is_string()) {
        YQ_LOG_ERROR("[Api] code or msg null: req.url = %s, req.body = %s", url.c_str(), body.c_str());
    } else if (json["code"].int_value() != 0) {
        YQ_LOG_ERROR("[Api] req.url = %s, req.body = %s, resp.code = %d, resp.body = %s, resp.msg = %s", url.c_str(),
                     body.c_str(), json["code"].int_value(), YqRedact::Body(strResp).c_str(),
                     json["msg"].string_value().c_str());
    } else {
        YQ_LOG_INFO("[Api] req.url = %s, resp.code = %d, resp.msg = %s", url.c_str(), json["code"].int_value(),
                    json["msg"].string_value().c_str());
    }
}

} // namespace

// Set at the end of the constructor and cleared first in the destructor, so ShutDownInstance sees
// only a constructed object and never creates one.
std::atomic<YqNetwork *> YqNetwork::s_pCreated{nullptr};

// libcurl's library-wide set-up runs here, on the owner thread, before the
// pool's threads start transfers: left to the first transfer, it would run
// on a pool thread, and OpenSSL's start-up state would then belong to a
// thread that is still working when the program's exit handlers end OpenSSL.
YqNetwork::YqNetwork(QObject *parent) : QObject(parent) {
    curl_global_init(CURL_GLOBAL_ALL);
    auto settings = std::make_shared<Settings>();
    // Only proxy port and time-out are read here; the base URLs stay empty until Init.
    LoadNetworkSettings(*settings);
    m_pSettings = settings;
    m_pPool = std::make_unique<ThreadPool>(kPoolThreads);
    // Lookups run in place and ShutDown's main body runs only on this thread.
    m_ownerThread = std::this_thread::get_id();
    // This object lives on the owner thread, so the default connection queues a signal emitted by
    // a pool thread and runs onLookupHost on the owner thread.
    connect(this, &YqNetwork::sigLookupHost, this, &YqNetwork::onLookupHost);
    s_pCreated = this;
}

YqNetwork::~YqNetwork() {
    s_pCreated = nullptr;
    // Queued requests still run and may use the host cache: stop the pool first.
    m_bStopped = true;
    // Releases pool threads blocked in WaitLookupHost, so their requests can go on unpinned while
    // the pool is being destroyed.
    WakeWaiters();
    m_pPool.reset();
    curl_global_cleanup();
}

void YqNetwork::ShutDownInstance() {
    if (YqNetwork *network = s_pCreated.load()) {
        network->ShutDown();
    }
}

void YqNetwork::ShutDown() {
    // The flag and the wake-up happen on the calling thread before the hop to the owner thread, so
    // waiting pool threads are released even while the owner thread is busy.
    m_bStopped = true;
    WakeWaiters();
    if (std::this_thread::get_id() != m_ownerThread) {
        QMetaObject::invokeMethod(
            this, [this] { ShutDown(); }, Qt::QueuedConnection);
        return;
    }
    if (m_pRefreshTimer != nullptr) {
        m_pRefreshTimer->stop();
    }
    // Deleting a lookup here, on its own thread, also drops an answer that
    // Qt's pool thread is waiting to hand over, and so frees that thread.
    int inFlight = 0;
    // Only lookups started by StartLookup are children; a lookup run in place has no parent and is
    // ended through m_waitLoops instead.
    for (QDnsLookup *lookup : findChildren<QDnsLookup *>(QString(), Qt::FindDirectChildrenOnly)) {
        inFlight += lookup->isFinished() ? 0 : 1;
        delete lookup;
    }
    for (QEventLoop *loop : m_waitLoops) {
        loop->quit(); // the lookup in place is deleted as its wait returns
    }
    YQ_LOG_INFO("[Api] shut down, %d host lookups dropped", inFlight);
    // The owner thread's events are blocked during this wait, so pool requests that wait for
    // sigLookupHost depend on the m_bStopped wake-up above to get out.
    if (WaitRequestsEnded(kRequestsGrace)) {
        return;
    }
    // Read by each pool request's AbortScope, so transfers still running now end instead of
    // outliving the program.
    m_bAbortRequests = true;
    if (!WaitRequestsEnded(kRequestsEndBound)) {
        YQ_LOG_WARN("[Api] shut down with requests still running");
    }
}

bool YqNetwork::WaitRequestsEnded(std::chrono::milliseconds bound) {
    std::unique_lock<std::mutex> lock(m_requestsMutex);
    // The predicate form returns true as soon as the count is zero and false when the bound passes
    // with requests left.
    return m_requestsEnded.wait_for(lock, bound, [this] { return m_nRequests == 0; });
}

void YqNetwork::RequestEnded() {
    {
        std::lock_guard<std::mutex> lock(m_requestsMutex);
        --m_nRequests;
    }
    // The notification comes after the lock is released, so a woken waiter can take the mutex at
    // once.
    m_requestsEnded.notify_all();
}

void YqNetwork::WakeWaiters() {
    // Pointers are copied under m_hostMutex and notified after it is released, so no entry mutex
    // is ever taken while holding it. They stay valid because entries are never erased from the
    // map.
    std::vector<IPCache *> entries;
    {
        std::lock_guard<std::mutex> lock(m_hostMutex);
        for (const auto &item : m_hostCache) {
            entries.push_back(item.second.get());
        }
    }
    for (IPCache *entry : entries) {
        // Taken so that a waiter between its check and its wait sees the flag.
        { std::lock_guard<std::mutex> lock(entry->mutex); }
        entry->condition.notify_all();
    }
}

void YqNetwork::LoadNetworkSettings(Settings &settings) {
    YqConfig *config = YqConfig::GetInstance();
    settings.nProxyPort = config->GetIntValue(YqConfig::YqCONFIG_APP, "Basic", "ProxyPort");
    // A value of -1 is replaced by YqHttp's default. A proxy port of -1 leaves the proxy off in
    // Perform.
    settings.nDefaultTimeout = config->GetIntValue(YqConfig::YqCONFIG_APP, "Basic", "HttpTimeOut");
    if (settings.nDefaultTimeout == -1) {
        settings.nDefaultTimeout = YqHttp::kDefaultTimeout;
    }
}

YqNetwork::SettingsPtr YqNetwork::GetSettings() const {
    std::lock_guard<std::mutex> lock(m_settingsMutex);
    // The caller holds its own reference, so the snapshot lives on even if Init installs a new one
    // meanwhile.
    return m_pSettings;
}

void YqNetwork::Init() {
    // The network keys are read again, so that a later Init sees changes.
    auto settings = std::make_shared<Settings>();
    LoadNetworkSettings(*settings);
    const YqBackendHosts hosts = YqBackendEnv::Load();
    settings->strApiBase = "https://" + hosts.strGateway + "/_qt_client/";
    settings->strReportBase = "https://" + hosts.strReport + "/";
    settings->strH5Host = hosts.strH5;
    settings->strInteractiveBase = "https://" + hosts.strInteractive + "/";
    settings->strWeChatQrBase = YqBackendEnv::WeChatQrBase();
    settings->strDnsServer = YqBackendEnv::DnsServer();
    settings->nLookupWaitMs = YqBackendEnv::HostLookupWaitMs();
    const std::string ca = YqBackendEnv::CaBundle();
    // An empty bundle leaves YqHttp's current CA setting as it is.
    if (!ca.empty()) {
        YqHttp::SetDefaultCaInfo(ca);
    }
    YqHttp::SetDefaultMaxResponseBytes(YqBackendEnv::MaxResponseBytes());

    YqConfig *config = YqConfig::GetInstance();
    std::string ua = config->GetStringValue(YqConfig::YqCONFIG_APP, "Basic", "DefaultUA");
    if (ua.empty()) {
        ua = "MivoraClient_PC";
    }
    // The agent is name, slash, client version; a name "Foo" and version 1.2 give "Foo/1.2".
    settings->strDefaultUA = ua + "/" + YqConfig::kClientVersion;
    settings->strTestAppId = config->GetStringValue(YqConfig::YqCONFIG_APP, "Basic", "test_app_id");
    {
        std::lock_guard<std::mutex> lock(m_settingsMutex);
        m_pSettings = settings;
    }

    // Cleared only after the new settings are in place, so lookups and requests resume with them.
    m_bStopped = false;
    m_bAbortRequests = false;
    // One refresh timer, restarted by a later Init rather than doubled.
    if (m_pRefreshTimer == nullptr) {
        m_pRefreshTimer = new QTimer(this);
        connect(m_pRefreshTimer, &QTimer::timeout, this, &YqNetwork::onUpdateHostIP);
    }
    // start() on a running timer restarts it with the new interval.
    m_pRefreshTimer->start(YqBackendEnv::HostRefreshMs());
    YQ_LOG_INFO("[Api] Init finished");
}

std::string YqNetwork::GenerateUrl(const YqHttpRequestParams &params, const Settings &settings) const {
    std::string url;
    switch (params.nHostType) {
    case HOST_REPORT:
        url = settings.strReportBase;
        break;
    case HOST_H5:
        url = settings.strH5Host;
        break;
    case HOST_INTERACTIVE:
        url = settings.strInteractiveBase;
        break;
    case HOST_WECHAT_QR:
        url = settings.strWeChatQrBase;
        break;
    case HOST_FULL_URL: // a whole "https://" URL, its host checked by the caller; else the gateway
        url = params.strPath.rfind("https://", 0) == 0 ? std::string() : settings.strApiBase;
        break;
    default:
        url = settings.strApiBase;
        break;
    }
    url += params.strPath;
    // The test app id is used only when the request asks for it and one is configured; otherwise
    // the cached one is used.
    const std::string appId = params.bUseTestAppId && !settings.strTestAppId.empty()
                                  ? settings.strTestAppId
                                  : CacheText("YqRequestParamCache.strAppId");
    YqCommonQuery::AppendBase(url, appId);
    url += "&client_bitness=" + YqCommonQuery::Encode(CacheText("YqRequestParamCache.strClientBitness"));
    url += "&os_bitness=" + YqCommonQuery::Encode(CacheText("YqRequestParamCache.strOSBitness"));
    return url;
}

bool YqNetwork::SendRequest(const YqHttpRequestParams &params, YqHttp &http, const Settings &settings) {
    const std::string url = GenerateUrl(params, settings);
    // Defaults apply to an empty user agent or content type and to a time-out below 1.
    http.SetUserAgent(params.strUserAgent.empty() ? settings.strDefaultUA.c_str() : params.strUserAgent.c_str());
    http.AddHeader("Content-Type", params.strContentType.empty() ? "application/json" : params.strContentType.c_str());
    http.SetTimeout(params.nTimeout >= 1 ? params.nTimeout : settings.nDefaultTimeout);

    std::string host;
    std::string address;
    std::string pinnedUrl = url;
    int port = 0;
    // The URL text is not changed; the cached address reaches libcurl as a resolve entry for the
    // URL's host and port.
    bool pinned = TransformHostUrl(pinnedUrl, host, address);
    if (pinned) {
        std::string ignored;
        HostPort(url, ignored, port);
        // If SetResolve refuses the entry, the request goes on unpinned and counts as unpinned
        // below.
        pinned = http.SetResolve(host, port, address);
    }

    bool ok = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A method of 2 posts the body; any other value sends a GET.
        ok = params.nMethod == 2 ? http.Post(url.c_str(), params.strBody.c_str()) : http.Get(url.c_str());
        if (ok || !Retryable(http.GetErrorCode())) {
            break;
        }
        YQ_LOG_WARN("[Api] Http error req.url = %s, curl_code:%d, need once again!", YqRedact::Url(url).c_str(),
                    http.GetErrorCode());
        if (pinned) {
            // The pin is dropped so that the retry does not connect to an address that just
            // failed.
            http.SetResolve(host, port, ""); // the second attempt lets libcurl resolve the name
            pinned = false;
        }
        // This sleep blocks the calling thread, which for RequestSync is the caller's own thread.
        std::this_thread::sleep_for(kRetryDelay);
    }
    // After an unpinned success, the address libcurl connected to is stored, so the next request
    // to this host can pin it.
    if (ok && !pinned && !host.empty()) {
        const std::string peer = http.GetPeerIP();
        if (!peer.empty()) {
            SetHost(host, peer);
            YQ_LOG_WARN("[Api] failed to lookup (%s) by qt, but succeed to lookup(ip=%s) by curl",
                        YqRedact::Url(url).c_str(), peer.c_str());
        }
    }
    // The refresh timer looks up only hosts whose last request did not succeed.
    SetIPCacheFlag(host, ok);
    return ok;
}

int YqNetwork::Perform(const YqHttpRequestParams &params, YqHttp &http, std::string &strEffectiveUrl) {
    const SettingsPtr settings = GetSettings();
    if (settings->nProxyPort != -1) {
        http.SetProxy("127.0.0.1", settings->nProxyPort);
    }
    const bool ok = SendRequest(params, http, *settings);
    // Read even after a failure so that the error log shows the effective URL.
    strEffectiveUrl = http.GetEffectiveUrl();
    const std::string url = YqRedact::Url(strEffectiveUrl);
    if (!ok) {
        YQ_LOG_ERROR("[Network] [Api] Http error req.url = %s, curl_code:%d", url.c_str(), http.GetErrorCode());
        return API_RET_CURL_ERROR;
    }
    const int status = http.GetStatusCode();
    // Any status outside 200 to 299, such as 304 or 404, gives API_RET_HTTP_STATUS and leaves the
    // body unread.
    if (status < 200 || status > 299) {
        YQ_LOG_ERROR("[Network] [Api] Http error req.url = %s, status_code: %d", url.c_str(), status);
        return API_RET_HTTP_STATUS;
    }
    return API_RET_OK;
}

int YqNetwork::RequestAsync(const YqHttpRequestParams &params, Callback callback) {
    {
        std::lock_guard<std::mutex> lock(m_requestsMutex);
        // Counted before enqueueing, so ShutDown also waits for requests still in the queue.
        ++m_nRequests;
    }
    // Counted until its callback has returned, thrown or not.
    struct Ended {
        YqNetwork *network;
        ~Ended() { network->RequestEnded(); }
    };
    try {
        // params and callback are captured by value, so the caller's objects may go away before
        // the task runs.
        m_pPool->enqueue([this, params, callback]() {
            // Declared first, so its destructor runs last, after the callback has returned or
            // thrown.
            const Ended ended{this};
            // Late in ShutDown the transfer ends rather than outlive the program.
            const YqHttp::AbortScope abortOnShutDown([this] { return m_bAbortRequests.load(); });
            YqHttp http;
            std::string effective;
            const int code = Perform(params, http, effective);
            if (code != API_RET_OK) {
                callback(code, std::string());
                return;
            }
            int connectMs = 0;
            int totalMs = 0;
            http.GetCostTime(nullptr, &connectMs, &totalMs);
            YQ_LOG_INFO("[Api] [HV] req.url = %s\n cost %dms(connect %dms)\n req.body=%s\n response = %s",
                        YqRedact::Url(effective).c_str(), totalMs, connectMs, YqRedact::Body(params.strBody).c_str(),
                        YqRedact::Body(http.GetResponse()).c_str());
            callback(API_RET_OK, http.GetResponse());
        });
    } catch (...) {
        // An enqueue that throws never runs the task, so the count is undone here before
        // rethrowing.
        RequestEnded();
        throw;
    }
    return 0;
}

int YqNetwork::RequestSync(const YqHttpRequestParams &params, std::string &strBody) {
    // Synchronous requests are not counted in m_nRequests and have no AbortScope, so ShutDown
    // neither waits for nor aborts them.
    YqHttp http;
    std::string effective;
    const int code = Perform(params, http, effective);
    if (code == API_RET_OK) {
        strBody = http.GetResponse();
        PrintErrorResp(effective, params.strBody, strBody);
    }
    return code;
}

bool YqNetwork::TransformHostUrl(std::string &strUrl, std::string &strHost) {
    std::string address;
    return TransformHostUrl(strUrl, strHost, address);
}

bool YqNetwork::TransformHostUrl(std::string &strUrl, std::string &strHost, std::string &strAddress) {
    int port = 0;
    // A URL without a host returns before any entry is created.
    if (!HostPort(strUrl, strHost, port)) {
        return false;
    }
    IPCache *entry = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_hostMutex);
        // operator[] creates the slot the first time a host is seen; std::map nodes keep their
        // addresses, so entry stays valid after the lock is released.
        auto &slot = m_hostCache[strHost];
        if (!slot) {
            slot = std::make_unique<IPCache>();
            slot->strHost = strHost;
        }
        entry = slot.get();
    }
    {
        std::lock_guard<std::mutex> lock(entry->mutex);
        // Once an entry is resolved, no lookup for waiting starts again. An empty address then
        // gives false until the refresh or SetHost fills it.
        if (entry->bResolved) {
            strAddress = entry->strAddress;
            return !strAddress.empty();
        }
    }
    if (!WaitLookupHost(entry)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(entry->mutex);
    strAddress = entry->strAddress;
    return !strAddress.empty();
}

QDnsLookup *YqNetwork::NewLookup(const std::string &strHost, QObject *parent) const {
    // An A-record lookup, so only IPv4 answers are asked for.
    auto *lookup = new QDnsLookup(QDnsLookup::A, QString::fromStdString(strHost), parent);
    const std::string server = GetSettings()->strDnsServer;
    // With no server configured, Qt uses the system's resolver.
    if (!server.empty()) {
        lookup->setNameserver(QHostAddress(QString::fromStdString(server)));
    }
    return lookup;
}

void YqNetwork::ApplyLookup(QDnsLookup *pLookup, IPCache *pEntry) {
    const std::string host = pLookup->name().toStdString();
    // A failed lookup leaves the stored address as it was, so a failed refresh keeps the old pin.
    if (pLookup->error() != QDnsLookup::NoError) {
        YQ_LOG_ERROR("[Api] failed to lookup %s by qt, code :%d", host.c_str(), static_cast<int>(pLookup->error()));
        return;
    }
    for (const QDnsHostAddressRecord &record : pLookup->hostAddressRecords()) {
        if (record.value().protocol() == QAbstractSocket::IPv4Protocol) {
            const std::string address = record.value().toString().toStdString();
            YQ_LOG_INFO("[Api] lookup %s %s", host.c_str(), address.c_str());
            pEntry->strAddress = address;
            return;
        }
    }
}

bool YqNetwork::WaitLookupHost(IPCache *pEntry) {
    // After ShutDown, no lookup starts; the request goes on unpinned.
    if (m_bStopped) {
        return false;
    }
    const int waitMs = GetSettings()->nLookupWaitMs;
    const auto wait = std::chrono::milliseconds(waitMs);
    if (std::this_thread::get_id() == m_ownerThread) {
        // A nested loop: the owner thread's other events keep running meanwhile.
        std::unique_ptr<QDnsLookup> lookup(NewLookup(pEntry->strHost, nullptr));
        QEventLoop loop;
        connect(lookup.get(), &QDnsLookup::finished, &loop, &QEventLoop::quit);
        // The timer bounds the nested loop at the configured wait, for example 10000 ms.
        QTimer::singleShot(waitMs, &loop, &QEventLoop::quit);
        lookup->lookup();
        // The loop runs only when the lookup has not already finished, and is registered so that
        // ShutDown can quit it.
        if (!lookup->isFinished()) {
            m_waitLoops.push_back(&loop);
            loop.exec();
            m_waitLoops.erase(std::find(m_waitLoops.begin(), m_waitLoops.end(), &loop));
        }
        // Still unfinished after the time-out or a ShutDown quit: the entry stays unresolved, so a
        // later request tries again.
        if (!lookup->isFinished()) {
            lookup->abort();
            YQ_LOG_ERROR("[Api] failed to lookup %s by qt, code :%d", pEntry->strHost.c_str(), -1);
            return false;
        }
        bool found = false;
        {
            std::lock_guard<std::mutex> lock(pEntry->mutex);
            // Marked resolved even when no IPv4 record was found, so later requests do not wait
            // again.
            pEntry->bResolved = true;
            ApplyLookup(lookup.get(), pEntry);
            found = !pEntry->strAddress.empty();
        }
        pEntry->condition.notify_all(); // pool threads may wait on the same host
        return found;
    }
    // Pool thread path: the owner thread starts the lookup and wakes this thread through the
    // entry's condition.
    emit sigLookupHost(QString::fromStdString(pEntry->strHost));
    std::unique_lock<std::mutex> lock(pEntry->mutex);
    // Bounded: an owner thread that runs no event loop must not hold requests forever.
    if (!pEntry->condition.wait_for(lock, wait, [this, pEntry] { return pEntry->bResolved || m_bStopped; })) {
        YQ_LOG_WARN("[Api] lookup of %s not answered in %dms, going on unpinned", pEntry->strHost.c_str(), waitMs);
        return false;
    }
    return !pEntry->strAddress.empty();
}

YqNetwork::IPCache *YqNetwork::FindEntry(const std::string &strHost) {
    std::lock_guard<std::mutex> lock(m_hostMutex);
    const auto it = m_hostCache.find(strHost);
    return it == m_hostCache.end() ? nullptr : it->second.get();
}

void YqNetwork::onLookupHost(QString strHost) {
    // Nothing starts after ShutDown or for a host with no entry.
    IPCache *entry = m_bStopped ? nullptr : FindEntry(strHost.toStdString());
    if (entry != nullptr) {
        StartLookup(entry, true);
    }
}

void YqNetwork::onUpdateHostIP() {
    if (m_bStopped) {
        return;
    }
    std::vector<IPCache *> entries;
    {
        std::lock_guard<std::mutex> lock(m_hostMutex);
        for (const auto &item : m_hostCache) {
            entries.push_back(item.second.get());
        }
    }
    for (IPCache *entry : entries) {
        {
            std::lock_guard<std::mutex> lock(entry->mutex);
            // bLastRequestOk starts false, so an entry whose first request has not yet finished is
            // refreshed too.
            if (entry->bLastRequestOk) {
                continue;
            }
        }
        // A refresh neither marks the entry resolved nor wakes waiters.
        StartLookup(entry, false);
    }
}

// An asynchronous lookup, a child of this object until it completes. A lookup
// for waiting requests marks the entry resolved and wakes them; a refresh
// only stores what it finds.
void YqNetwork::StartLookup(IPCache *pEntry, bool bForWaiters) {
    // Parented to this object so that ShutDown can find and delete it while it is in flight.
    QDnsLookup *lookup = NewLookup(pEntry->strHost, this);
    // Runs on the owner thread. If ShutDown deletes the lookup first, the connection goes with it
    // and this handler never runs.
    connect(lookup, &QDnsLookup::finished, this, [lookup, pEntry, bForWaiters] {
        {
            std::lock_guard<std::mutex> lock(pEntry->mutex);
            if (bForWaiters) {
                pEntry->bResolved = true;
            }
            ApplyLookup(lookup, pEntry);
        }
        if (bForWaiters) {
            pEntry->condition.notify_all();
        }
        // deleteLater, because the lookup is still emitting the signal that called this handler.
        lookup->deleteLater();
    });
    lookup->lookup();
}

void YqNetwork::SetHost(const std::string &strHost, const std::string &strAddress) {
    // Only hosts already seen by TransformHostUrl are updated; no entry is created here.
    IPCache *entry = FindEntry(strHost);
    if (entry == nullptr) {
        return;
    }
    const QHostAddress parsed(QString::fromStdString(strAddress));
    if (parsed.protocol() != QAbstractSocket::IPv4Protocol) {
        return; // pins are IPv4 only
    }
    std::lock_guard<std::mutex> lock(entry->mutex);
    // The parsed form is stored, so the address text is normalised by QHostAddress.
    entry->strAddress = parsed.toString().toStdString();
}

void YqNetwork::SetIPCacheFlag(const std::string &strHost, bool bOk) {
    IPCache *entry = FindEntry(strHost);
    if (entry == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(entry->mutex);
    entry->bLastRequestOk = bOk;
}
