#pragma once

#include "YqCoreExport.h"
#include "YqHttpRequestParams.h"
#include "YqSingleton.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QDnsLookup;
class QEventLoop;
class QTimer;
class ThreadPool;
class YqHttp;

// Turns one backend request into one HTTP exchange: base address of the
// environment, common query, user agent, content type, proxy and time-out,
// host pinning to a cached IPv4 address, one retry for a few transport
// errors, and the result code 0, 1 or 10. Requests run on a pool of six
// threads (RequestAsync) or on the caller's thread (RequestSync).
//
// Host names are looked up with Qt's DNS lookup on the owner thread (the one
// that first called GetInstance; it must run a Qt event loop) at the
// configured resolver, and re-looked up every minute while requests to them
// fail. A pinned request keeps its host name in the URL: the address reaches
// libcurl as a resolve entry, so SNI and the certificate check are intact.
class YQCORE_API YqNetwork : public QObject, public YqSingleton<YqNetwork> {
    Q_OBJECT
    friend class YqSingleton<YqNetwork>;

public:
    using Callback = std::function<void(int, const std::string &)>;

    // One pinned host. The mutex guards both flags and the address.
    struct IPCache {
        std::mutex mutex;
        std::condition_variable condition;
        bool bResolved = false;
        std::string strHost;
        std::string strAddress;
        bool bLastRequestOk = false;
    };

    // Starts (or, after ShutDown, restarts) the layer on the owner thread.
    void Init();
    // Ends the layer's own work before the program exits, on the owner
    // thread: stops the refresh timer, deletes the lookups still in flight
    // and lets requests waiting for one go on unpinned; no new lookup starts
    // until the next Init. Qt's host-lookup pool waits at exit for every
    // lookup, and a lookup whose object lives on cannot hand its answer to
    // an owner thread that no longer runs its events: the program would
    // never end. On the owner thread it then waits, bounded, until no pool
    // request is left: those still running after a short grace are aborted
    // (they fail within libcurl's progress interval and call back), and
    // requests started later fail at once until the next Init. A request
    // still running as the program's statics are destroyed would call into
    // them. From another thread it is queued to the owner thread.
    void ShutDown();
    // ShutDown of the instance when there is one; creates none.
    static void ShutDownInstance();

    // Runs the request on a pool thread and calls back there exactly once
    // with (code, body). Always 0. Throws "enqueue on stopped ThreadPool"
    // after shut-down.
    int RequestAsync(const YqHttpRequestParams &params, Callback callback);
    // Runs the request on the calling thread: 0 (body out), 1 or 10.
    int RequestSync(const YqHttpRequestParams &params, std::string &strBody);

    // Host out = the URL's host name; true when it has a cached address.
    // The URL keeps its host name: pin the transfer with the address form.
    bool TransformHostUrl(std::string &strUrl, std::string &strHost);
    bool TransformHostUrl(std::string &strUrl, std::string &strHost, std::string &strAddress);

    std::string GetDefaultUserAgent() const { return GetSettings()->strDefaultUA; }
    int GetDefaultTimeout() const { return GetSettings()->nDefaultTimeout; }
    int GetProxyPort() const { return GetSettings()->nProxyPort; }

signals:
    void sigLookupHost(QString strHost);

private slots:
    void onUpdateHostIP();
    void onLookupHost(QString strHost);

private:
    // What the constructor and Init read from the configuration. A request
    // works on the snapshot taken when it starts, so a later Init cannot
    // change the texts under a running request.
    struct Settings {
        int nProxyPort = -1;
        int nDefaultTimeout = 8;
        std::string strApiBase;
        std::string strReportBase;
        std::string strH5Host;
        std::string strInteractiveBase;
        std::string strWeChatQrBase;
        std::string strTestAppId;
        std::string strDefaultUA;
        std::string strDnsServer;
        int nLookupWaitMs = 10000;
    };
    using SettingsPtr = std::shared_ptr<const Settings>;

    explicit YqNetwork(QObject *parent = nullptr);
    ~YqNetwork() override;

    static void LoadNetworkSettings(Settings &settings);
    SettingsPtr GetSettings() const;
    std::string GenerateUrl(const YqHttpRequestParams &params, const Settings &settings) const;
    bool SendRequest(const YqHttpRequestParams &params, YqHttp &http, const Settings &settings);
    int Perform(const YqHttpRequestParams &params, YqHttp &http, std::string &strEffectiveUrl);
    void SetHost(const std::string &strHost, const std::string &strAddress);
    void SetIPCacheFlag(const std::string &strHost, bool bOk);
    bool WaitLookupHost(IPCache *pEntry);
    IPCache *FindEntry(const std::string &strHost);
    QDnsLookup *NewLookup(const std::string &strHost, QObject *parent) const;
    // Stores the lookup's first IPv4 address in the entry, or logs its error.
    static void ApplyLookup(QDnsLookup *pLookup, IPCache *pEntry);
    void StartLookup(IPCache *pEntry, bool bForWaiters);
    void WakeWaiters();
    // Waits until no queued or running pool request is left, at most the bound.
    bool WaitRequestsEnded(std::chrono::milliseconds bound);
    void RequestEnded();

    std::unique_ptr<ThreadPool> m_pPool;
    mutable std::mutex m_settingsMutex;
    SettingsPtr m_pSettings;
    std::mutex m_hostMutex;
    std::map<std::string, std::unique_ptr<IPCache>> m_hostCache;
    std::thread::id m_ownerThread;
    QTimer *m_pRefreshTimer = nullptr;
    // Set by ShutDown, cleared by Init: no lookup starts or is waited for.
    std::atomic<bool> m_bStopped{false};
    // Set by ShutDown after its grace, cleared by Init: pool requests abort.
    std::atomic<bool> m_bAbortRequests{false};
    // Pool requests queued or running; ShutDown waits for none.
    std::mutex m_requestsMutex;
    std::condition_variable m_requestsEnded;
    int m_nRequests = 0;
    // Local loops of lookups run in place on the owner thread (owner thread only).
    std::vector<QEventLoop *> m_waitLoops;
    static std::atomic<YqNetwork *> s_pCreated;
};
