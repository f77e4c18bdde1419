#pragma once

#include "YqCoreExport.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

// Receives download progress on the transferring thread.
class YQCORE_API YqHttpCallback {
public:
    virtual ~YqHttpCallback() = default;
    virtual void OnProgress(void *pUserData, double dTotal, double dNow) = 0;
};

// One libcurl easy handle, one synchronous transfer at a time on the calling
// thread. A transfer succeeds when libcurl completes it, whatever the HTTP
// status; callers read GetStatusCode themselves. TLS peer and host checks
// stay on: pinned hosts go through SetResolve, so SNI and the certificate
// check see the real name.
class YQCORE_API YqHttp {
public:
    // While one lives on a thread, the requests (Get, Post) made on that
    // thread end with CURLE_ABORTED_BY_CALLBACK as soon as its check answers
    // true: a request about to start fails at once, a running one within
    // libcurl's progress interval (about a second while nothing arrives).
    // Scopes nest; any of them may ask.
    class YQCORE_API AbortScope {
    public:
        explicit AbortScope(std::function<bool()> shouldAbort);
        ~AbortScope();
        AbortScope(const AbortScope &) = delete;
        AbortScope &operator=(const AbortScope &) = delete;

        static bool Active();
        static bool Requested();

    private:
        std::function<bool()> m_fnShouldAbort;
        const AbortScope *m_pOuter;
    };

    YqHttp();
    virtual ~YqHttp();
    YqHttp(const YqHttp &) = delete;
    YqHttp &operator=(const YqHttp &) = delete;

    bool Get(const char *szUrl);
    bool Post(const char *szUrl, const char *szBody);
    bool Post(const char *szUrl, const unsigned char *pData, uint32_t nLength);
    bool DownloadToFile(const char *szUrl, const char *szPath);
    bool DownloadImageToFile(const char *szUrl, const char *szPath);

    bool AddHeader(const char *szName, const char *szValue);
    void ClearHeaderList();
    bool SetTimeout(int nSeconds);
    bool SetConnectTimeout(int nSeconds);
    bool SetUserAgent(const char *szAgent);
    bool SetProxy(const char *szHost, long nPort);
    bool SetCookie(const char *szCookie);
    bool SetCookieFile(const char *szPath);
    bool SetPortW(long nPort);
    bool SetResumeFrom(long nOffset);
    bool SetResumeFromLarge(int64_t nOffset);
    // Stops a file transfer once more than nBytes arrived (announced or
    // chunked); 0 = no limit.
    bool SetMaxDownloadBytes(int64_t nBytes);
    // Answers of Get and Post are kept in memory up to nBytes: a longer one
    // fails the transfer (CURLE_FILESIZE_EXCEEDED when its announced length
    // is over, before the body; else CURLE_WRITE_ERROR once past the cap)
    // with an error line in the log and an empty response. 0 = no limit.
    // File downloads have their own caps (SetMaxDownloadBytes).
    bool SetMaxResponseBytes(int64_t nBytes);
    // The answer cap of every object created afterwards.
    static void SetDefaultMaxResponseBytes(int64_t nBytes);
    static int64_t GetDefaultMaxResponseBytes();
    // The schemes a transfer and its redirects may use, e.g. "http,https".
    bool SetAllowedProtocols(const std::string &strProtocols);
    void SetCallback(YqHttpCallback *pCallback, void *pUserData);
    void PauseDownload();

    // Connects host:port to the given IPv4 address without a name lookup,
    // keeping the host name for SNI, the Host header and the certificate
    // check. An empty address removes the pin.
    bool SetResolve(const std::string &strHost, int nPort, const std::string &strAddress);
    // CA bundle for peer verification (PEM file); empty = libcurl's default.
    bool SetCaInfo(const std::string &strPath);
    // CA bundle applied by every object created afterwards.
    static void SetDefaultCaInfo(const std::string &strPath);
    static std::string GetDefaultCaInfo();

    int GetStatusCode() const;
    int GetErrorCode() const { return m_nLastCode; }
    std::string GetError() const;
    const std::string &GetResponse() const { return m_strResponse; }
    std::string GetPeerIP() const;
    std::string GetEffectiveUrl() const;
    bool GetCostTime(int *pLookupMs, int *pConnectMs, int *pTotalMs) const;
    // The whole-request time-out in seconds (0 = not set yet).
    int GetTimeout() const { return m_nTimeout; }

    // The default whole-request and connect time-outs in seconds.
    static constexpr int kDefaultTimeout = 8;
    static constexpr long kDefaultProxyPort = 7890;
    static constexpr int64_t kDefaultMaxResponseBytes = 32LL * 1024 * 1024;

    static size_t WriteCallback(char *pData, size_t nSize, size_t nCount, void *pObject);
    static int ProgressCallback(void *pObject, double dTotal, double dNow, double dUpTotal, double dUpNow);

private:
    enum Mode { MODE_NONE = 0, MODE_FILE = 1, MODE_POST = 2, MODE_GET = 3 };

    bool ApplyDefaultTimeout();
    // Runs one GET or POST whose method and body are already set (the caller logs it).
    bool Perform(const char *szUrl, Mode mode);
    bool Download(const char *szUrl, const char *szPath, bool bProgress, bool &bPerformed);
    // Adds to the response text; false (and marked) when it would pass the cap.
    bool AppendResponse(const char *pData, size_t nBytes);
    template <typename T> bool SetOptionRecorded(CURLoption option, T value);

    CURL *m_pCurl = nullptr;
    int m_nLastCode = CURLE_OK;
    int m_nTimeout = 0;
    std::string m_strResponse;
    int m_nMode = MODE_NONE;
    curl_slist *m_pHeaders = nullptr;
    void *m_pUserData = nullptr;
    YqHttpCallback *m_pCallback = nullptr;
    std::ofstream m_outFile;
    int64_t m_nMaxBytes = 0;
    int64_t m_nWritten = 0;
    int64_t m_nMaxResponseBytes = 0;
    bool m_bResponseTooLarge = false;
    std::atomic<bool> m_bPause{false};
    curl_slist *m_pResolve = nullptr;
};
