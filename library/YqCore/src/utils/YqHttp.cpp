/*
 * Wraps one libcurl easy handle. The constructor fixes the handle's lasting rules: redirects stay
 * on HTTPS, TLS checks are on, slow transfers are cut off, and the write callback is bound to this
 * object. Get and Post set the method and body, then share Perform, which applies the default
 * time-out, the header list, the thread's abort scopes and the in-memory answer cap.
 * DownloadToFile and DownloadImageToFile share Download, which streams into a file under its own
 * byte cap and can report progress or be paused. Options persist on the handle, so each setter
 * affects every later request. The default CA path (under a mutex) and the default answer cap
 * (atomic) are process-wide and are read only when an object is constructed.
 */
#include "YqHttp.h"

#include "YqLogDef.h"
#include "YqRedact.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <utility>

namespace {

// Function-local statics are built on first use, so the lock and the path exist even when another
// static initializer calls SetDefaultCaInfo first.
std::mutex &DefaultCaMutex() {
    static std::mutex mutex;
    return mutex;
}

std::string &DefaultCaPath() {
    static std::string path;
    return path;
}

// Each object copies this value once, in its constructor; changing it later leaves existing
// objects untouched.
std::atomic<int64_t> g_defaultMaxResponseBytes{YqHttp::kDefaultMaxResponseBytes};

// libcurl's current progress interface, forwarded to the classic signature.
int XferInfo(void *pObject, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    // The upload counts pass through, but ProgressCallback ignores them; only the download total
    // and current count reach the user callback.
    return YqHttp::ProgressCallback(pObject, static_cast<double>(dlTotal), static_cast<double>(dlNow),
                                    static_cast<double>(ulTotal), static_cast<double>(ulNow));
}

bool Empty(const char *text) {
    return text == nullptr || *text == '\0';
}

// The innermost abort scope of this thread.
thread_local const YqHttp::AbortScope *t_pAbortScope = nullptr;

// Installed only while a scope is active. A nonzero return makes libcurl stop with
// CURLE_ABORTED_BY_CALLBACK.
int AbortCheck(void *, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return YqHttp::AbortScope::Requested() ? 1 : 0;
}

} // namespace

// Pushes this scope onto the thread's chain, and the destructor pops it by restoring the outer
// pointer. Scopes therefore have to end in the reverse order of their creation, which stack
// lifetimes give.
YqHttp::AbortScope::AbortScope(std::function<bool()> shouldAbort)
    : m_fnShouldAbort(std::move(shouldAbort)), m_pOuter(t_pAbortScope) {
    t_pAbortScope = this;
}

YqHttp::AbortScope::~AbortScope() {
    t_pAbortScope = m_pOuter;
}

bool YqHttp::AbortScope::Active() {
    return t_pAbortScope != nullptr;
}

bool YqHttp::AbortScope::Requested() {
    // Walks from the innermost scope outward and stops at the first one that asks to abort. A
    // scope with an empty function never asks.
    for (const AbortScope *scope = t_pAbortScope; scope != nullptr; scope = scope->m_pOuter) {
        if (scope->m_fnShouldAbort && scope->m_fnShouldAbort()) {
            return true;
        }
    }
    return false;
}

YqHttp::YqHttp() : m_nMaxResponseBytes(GetDefaultMaxResponseBytes()) {
    m_pCurl = curl_easy_init();
    if (m_pCurl != nullptr) {
        // Follows up to 10 redirects; one more fails the transfer.
        curl_easy_setopt(m_pCurl, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(m_pCurl, CURLOPT_MAXREDIRS, 10L);
        // A redirect may never leave TLS: a body (password, token) must not
        // follow a Location to plain HTTP or another scheme.
        curl_easy_setopt(m_pCurl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
        curl_easy_setopt(m_pCurl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(m_pCurl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(m_pCurl, CURLOPT_WRITEFUNCTION, &YqHttp::WriteCallback);
        curl_easy_setopt(m_pCurl, CURLOPT_WRITEDATA, this);
        // Abort a transfer that moves under 1 KB/s for 30 s, also without a time-out.
        curl_easy_setopt(m_pCurl, CURLOPT_LOW_SPEED_LIMIT, 1024L);
        curl_easy_setopt(m_pCurl, CURLOPT_LOW_SPEED_TIME, 30L);
        // NOSIGNAL stops libcurl from using signals for its time-outs, which transfers on worker
        // threads need.
        curl_easy_setopt(m_pCurl, CURLOPT_NOSIGNAL, 1L);
        // The default is copied under the lock. libcurl copies string options, so passing the
        // temporary's buffer is enough.
        const std::string ca = GetDefaultCaInfo();
        if (!ca.empty()) {
            curl_easy_setopt(m_pCurl, CURLOPT_CAINFO, ca.c_str());
        }
    }
    // "Expect:" suppresses the 100-continue round trip on POST.
    m_pHeaders = curl_slist_append(m_pHeaders, "Expect:");
    // Both lines sit in m_pHeaders, which every request attaches. ClearHeaderList drops them
    // together with the caller's own headers.
    m_pHeaders = curl_slist_append(m_pHeaders, "Connection: close");
    if (m_pCurl != nullptr) {
        // Only the connect time-out is set here. The whole-request one waits for
        // ApplyDefaultTimeout, so a SetTimeout before the first request takes precedence.
        m_nLastCode = curl_easy_setopt(m_pCurl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(kDefaultTimeout));
    }
}

YqHttp::~YqHttp() {
    curl_slist_free_all(m_pHeaders);
    if (m_outFile.is_open()) {
        m_outFile.close();
    }
    if (m_pCurl != nullptr) {
        curl_easy_cleanup(m_pCurl);
    }
    curl_slist_free_all(m_pResolve);
}

// Records the libcurl code so GetErrorCode and GetError report a failed option. Without a handle
// it returns false and leaves the code as it was.
template <typename T> bool YqHttp::SetOptionRecorded(CURLoption option, T value) {
    if (m_pCurl == nullptr) {
        return false;
    }
    m_nLastCode = curl_easy_setopt(m_pCurl, option, value);
    return m_nLastCode == CURLE_OK;
}

bool YqHttp::ApplyDefaultTimeout() {
    // A value of 0 means no time-out has been recorded. The next request then sets kDefaultTimeout
    // (8 s), even after an explicit SetTimeout(0).
    if (m_nTimeout != 0) {
        return true;
    }
    m_nTimeout = kDefaultTimeout;
    return SetOptionRecorded(CURLOPT_TIMEOUT, static_cast<long>(kDefaultTimeout));
}

// Callers have already checked m_pCurl.
bool YqHttp::Perform(const char *szUrl, Mode mode) {
    curl_easy_setopt(m_pCurl, CURLOPT_URL, szUrl);
    ApplyDefaultTimeout();
    curl_easy_setopt(m_pCurl, CURLOPT_HTTPHEADER, m_pHeaders);
    m_nMode = mode;
    // The old answer is cleared before the abort check, so a refused request leaves an empty
    // response.
    m_strResponse.clear();
    if (AbortScope::Requested()) {
        m_nLastCode = CURLE_ABORTED_BY_CALLBACK;
        return false;
    }
    const bool watched = AbortScope::Active();
    // The progress callback runs only under a scope and is switched off again afterwards.
    // Transfers without a scope keep NOPROGRESS set to 1.
    if (watched) {
        curl_easy_setopt(m_pCurl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_pCurl, CURLOPT_XFERINFOFUNCTION, &AbortCheck);
    }
    // An answer that announces a length over the cap is refused before its
    // body; the write callback stops the others.
    curl_easy_setopt(m_pCurl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_nMaxResponseBytes));
    // Reset for each transfer; AppendResponse sets it when the cap is passed.
    m_bResponseTooLarge = false;
    m_nLastCode = curl_easy_perform(m_pCurl);
    if (watched) {
        curl_easy_setopt(m_pCurl, CURLOPT_NOPROGRESS, 1L);
    }
    // Catches both ways the cap can trigger: an announced length that libcurl refuses, or the
    // write callback's refusal in the middle of the body.
    if (m_bResponseTooLarge || m_nLastCode == CURLE_FILESIZE_EXCEEDED) {
        std::string().swap(m_strResponse); // the memory goes at once, not with the object
        YQ_LOG_ERROR("<<< Answer over %lld bytes refused, transfer aborted, url: [%s]",
                     static_cast<long long>(m_nMaxResponseBytes), YqRedact::Url(szUrl).c_str());
    }
    return m_nLastCode == CURLE_OK;
}

bool YqHttp::Get(const char *szUrl) {
    if (szUrl == nullptr || m_pCurl == nullptr) {
        return false;
    }
    // Switches the handle back to GET after a Post on the same object.
    curl_easy_setopt(m_pCurl, CURLOPT_HTTPGET, 1L);
    const bool ok = Perform(szUrl, MODE_GET);
    YQ_LOG_INFO("<<< Get result code: [%d], url: [%s]", m_nLastCode, YqRedact::Url(szUrl).c_str());
    return ok;
}

bool YqHttp::Post(const char *szUrl, const char *szBody) {
    if (szUrl == nullptr || szBody == nullptr || m_pCurl == nullptr) {
        return false;
    }
    curl_easy_setopt(m_pCurl, CURLOPT_POST, 1L);
    // -1: libcurl takes the length from the text (resets a size of an earlier byte POST).
    curl_easy_setopt(m_pCurl, CURLOPT_POSTFIELDSIZE, -1L);
    // POSTFIELDS is not copied by libcurl, so szBody must stay valid until Perform returns.
    curl_easy_setopt(m_pCurl, CURLOPT_POSTFIELDS, szBody);
    const bool ok = Perform(szUrl, MODE_POST);
    YQ_LOG_INFO("<<< Post result code: [%d] url: [%s]", m_nLastCode, YqRedact::Url(szUrl).c_str());
    return ok;
}

bool YqHttp::Post(const char *szUrl, const unsigned char *pData, uint32_t nLength) {
    if (szUrl == nullptr || pData == nullptr || nLength == 0 || m_pCurl == nullptr) {
        return false;
    }
    curl_easy_setopt(m_pCurl, CURLOPT_POST, 1L);
    // An explicit size lets binary data containing zero bytes go out whole. It is narrowed to
    // long.
    curl_easy_setopt(m_pCurl, CURLOPT_POSTFIELDSIZE, static_cast<long>(nLength));
    curl_easy_setopt(m_pCurl, CURLOPT_POSTFIELDS, pData);
    const bool ok = Perform(szUrl, MODE_POST);
    YQ_LOG_INFO("<<< Post result code: [%d] url: [%s]", m_nLastCode, YqRedact::Url(szUrl).c_str());
    return ok;
}

bool YqHttp::Download(const char *szUrl, const char *szPath, bool bProgress, bool &bPerformed) {
    // Stays false on argument or file-open failures, so the wrappers log only transfers that
    // actually ran.
    bPerformed = false;
    if (Empty(szUrl) || szPath == nullptr || m_pCurl == nullptr) {
        return false;
    }
    // Paths are UTF-8 on this file system: the narrow form is the path itself.
    m_outFile.open(std::filesystem::u8path(szPath), std::ios::binary | std::ios::out | std::ios::trunc);
    // trunc has already emptied an existing file, even if the transfer that follows fails.
    if (!m_outFile.is_open()) {
        return false;
    }
    m_nMode = MODE_FILE;
    m_nWritten = 0;
    // Replaces the answer cap that Perform left on the handle; the next Perform sets its own cap
    // again.
    curl_easy_setopt(m_pCurl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(m_nMaxBytes));
    curl_easy_setopt(m_pCurl, CURLOPT_HTTPGET, 1L);
    // With progress on, XferInfo feeds ProgressCallback, which checks the pause flag and reports
    // to the user callback.
    if (bProgress) {
        curl_easy_setopt(m_pCurl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(m_pCurl, CURLOPT_XFERINFOFUNCTION, &XferInfo);
        curl_easy_setopt(m_pCurl, CURLOPT_XFERINFODATA, this);
    }
    curl_easy_setopt(m_pCurl, CURLOPT_URL, szUrl);
    curl_easy_setopt(m_pCurl, CURLOPT_HTTPHEADER, m_pHeaders);
    m_nLastCode = curl_easy_perform(m_pCurl);
    bPerformed = true;
    // Closed right after the transfer, whatever its result, so a partial file is left behind on
    // failure.
    m_outFile.close();
    if (bProgress) {
        curl_easy_setopt(m_pCurl, CURLOPT_NOPROGRESS, 1L);
    }
    return m_nLastCode == CURLE_OK;
}

bool YqHttp::DownloadToFile(const char *szUrl, const char *szPath) {
    // Clears a pause left by an earlier download. DownloadImageToFile does not clear it, so a
    // pending pause makes its write callback refuse data.
    m_bPause = false;
    bool performed = false;
    const bool ok = Download(szUrl, szPath, true, performed);
    if (performed) {
        YQ_LOG_INFO("<<< DownloadToFile result code: [%d] url: [%s]", m_nLastCode, YqRedact::Url(szUrl).c_str());
    }
    return ok;
}

bool YqHttp::DownloadImageToFile(const char *szUrl, const char *szPath) {
    bool performed = false;
    const bool ok = Download(szUrl, szPath, false, performed);
    if (performed) {
        YQ_LOG_INFO("<<< DownloadImageToFile result code: [%d] url: [%s]", m_nLastCode, YqRedact::Url(szUrl).c_str());
    }
    return ok;
}

bool YqHttp::AddHeader(const char *szName, const char *szValue) {
    if (Empty(szName) || Empty(szValue)) {
        return false;
    }
    // Appended to the shared list with no duplicate check; libcurl copies the line.
    const std::string line = std::string(szName) + ": " + szValue;
    curl_slist *list = curl_slist_append(m_pHeaders, line.c_str());
    // On failure curl_slist_append returns null and leaves the old list intact, so that list is
    // kept.
    if (list != nullptr) {
        m_pHeaders = list;
    }
    return m_pHeaders != nullptr;
}

void YqHttp::ClearHeaderList() {
    curl_slist_free_all(m_pHeaders);
    m_pHeaders = nullptr;
}

bool YqHttp::SetTimeout(int nSeconds) {
    if (nSeconds < 0) {
        return false;
    }
    // 0 is passed on to libcurl, where it means no limit, but it also leaves m_nTimeout at 0 (see
    // ApplyDefaultTimeout).
    m_nTimeout = nSeconds;
    return SetOptionRecorded(CURLOPT_TIMEOUT, static_cast<long>(nSeconds));
}

bool YqHttp::SetConnectTimeout(int nSeconds) {
    if (nSeconds < 0) {
        return false;
    }
    return SetOptionRecorded(CURLOPT_CONNECTTIMEOUT, static_cast<long>(nSeconds));
}

bool YqHttp::SetUserAgent(const char *szAgent) {
    if (Empty(szAgent)) {
        return false;
    }
    return SetOptionRecorded(CURLOPT_USERAGENT, szAgent);
}

bool YqHttp::SetProxy(const char *szHost, long nPort) {
    if (Empty(szHost) || nPort < 0 || m_pCurl == nullptr) {
        return false;
    }
    const long port = nPort == 0 ? kDefaultProxyPort : nPort;
    const std::string proxy = std::string(szHost) + ":" + std::to_string(port);
    if (!SetOptionRecorded(CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP))) {
        return false;
    }
    return SetOptionRecorded(CURLOPT_PROXY, proxy.c_str());
}

bool YqHttp::SetCookie(const char *szCookie) {
    if (szCookie == nullptr) {
        return false;
    }
    return SetOptionRecorded(CURLOPT_COOKIE, szCookie);
}

bool YqHttp::SetCookieFile(const char *szPath) {
    if (szPath == nullptr) {
        return false;
    }
    return SetOptionRecorded(CURLOPT_COOKIEFILE, szPath);
}

bool YqHttp::SetPortW(long nPort) {
    return SetOptionRecorded(CURLOPT_PORT, nPort);
}

bool YqHttp::SetResumeFrom(long nOffset) {
    if (nOffset < 0) {
        return false;
    }
    return SetOptionRecorded(CURLOPT_RESUME_FROM, nOffset);
}

// The curl_off_t form reaches offsets beyond what a 32-bit long holds.
bool YqHttp::SetResumeFromLarge(int64_t nOffset) {
    if (nOffset < 0) {
        return false;
    }
    return SetOptionRecorded(CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(nOffset));
}

bool YqHttp::SetMaxDownloadBytes(int64_t nBytes) {
    if (nBytes < 0) {
        return false;
    }
    // Kept so that Download reapplies it and the write callback counts chunked bodies against it.
    m_nMaxBytes = nBytes;
    // An announced length over the bound is refused before the body; the
    // write callback stops chunked and unannounced bodies.
    return SetOptionRecorded(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(nBytes));
}

bool YqHttp::SetMaxResponseBytes(int64_t nBytes) {
    if (nBytes < 0) {
        return false;
    }
    // Only stored here; Perform puts it on the handle for each request.
    m_nMaxResponseBytes = nBytes;
    return true;
}

void YqHttp::SetDefaultMaxResponseBytes(int64_t nBytes) {
    // A negative value is clamped to 0, which means no limit.
    g_defaultMaxResponseBytes = nBytes < 0 ? 0 : nBytes;
}

int64_t YqHttp::GetDefaultMaxResponseBytes() {
    return g_defaultMaxResponseBytes.load();
}

bool YqHttp::SetAllowedProtocols(const std::string &strProtocols) {
    if (strProtocols.empty()) {
        return false;
    }
    // The same list also governs redirects. This replaces the constructor's https-only redirect
    // rule, so "http,https" lets a redirect drop to plain HTTP.
    return SetOptionRecorded(CURLOPT_PROTOCOLS_STR, strProtocols.c_str()) &&
           SetOptionRecorded(CURLOPT_REDIR_PROTOCOLS_STR, strProtocols.c_str());
}

void YqHttp::SetCallback(YqHttpCallback *pCallback, void *pUserData) {
    m_pCallback = pCallback;
    m_pUserData = pUserData;
}

// The flag is atomic, so another thread may set it. The download then stops when the write or
// progress callback next runs.
void YqHttp::PauseDownload() {
    m_bPause = true;
}

bool YqHttp::SetResolve(const std::string &strHost, int nPort, const std::string &strAddress) {
    if (m_pCurl == nullptr || strHost.empty() || nPort <= 0) {
        return false;
    }
    // The entry goes into the handle's name cache: a removal entry ("-host:port")
    // is needed to drop an earlier pin.
    const std::string hostPort = strHost + ":" + std::to_string(nPort);
    // Holds one pin at a time: the previous list is freed before the new one replaces it.
    curl_slist_free_all(m_pResolve);
    m_pResolve = nullptr;
    const std::string entry = strAddress.empty() ? "-" + hostPort : hostPort + ":" + strAddress;
    m_pResolve = curl_slist_append(nullptr, entry.c_str());
    return m_pResolve != nullptr && curl_easy_setopt(m_pCurl, CURLOPT_RESOLVE, m_pResolve) == CURLE_OK;
}

bool YqHttp::SetCaInfo(const std::string &strPath) {
    if (m_pCurl == nullptr) {
        return false;
    }
    // A null path restores libcurl's built-in CA setting.
    return curl_easy_setopt(m_pCurl, CURLOPT_CAINFO, strPath.empty() ? nullptr : strPath.c_str()) == CURLE_OK;
}

void YqHttp::SetDefaultCaInfo(const std::string &strPath) {
    std::lock_guard<std::mutex> lock(DefaultCaMutex());
    DefaultCaPath() = strPath;
}

std::string YqHttp::GetDefaultCaInfo() {
    std::lock_guard<std::mutex> lock(DefaultCaMutex());
    return DefaultCaPath();
}

int YqHttp::GetStatusCode() const {
    // Stays 0 when no response was received.
    long status = 0;
    if (m_pCurl != nullptr) {
        curl_easy_getinfo(m_pCurl, CURLINFO_RESPONSE_CODE, &status);
    }
    return static_cast<int>(status);
}

std::string YqHttp::GetError() const {
    return curl_easy_strerror(static_cast<CURLcode>(m_nLastCode));
}

std::string YqHttp::GetPeerIP() const {
    char *ip = nullptr;
    if (m_pCurl == nullptr || curl_easy_getinfo(m_pCurl, CURLINFO_PRIMARY_IP, &ip) != CURLE_OK || ip == nullptr) {
        return std::string();
    }
    return ip;
}

std::string YqHttp::GetEffectiveUrl() const {
    char *url = nullptr;
    if (m_pCurl == nullptr || curl_easy_getinfo(m_pCurl, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr) {
        return std::string();
    }
    return url;
}

bool YqHttp::GetCostTime(int *pLookupMs, int *pConnectMs, int *pTotalMs) const {
    // Works only after a successful last transfer; outputs that are null or unavailable are left
    // untouched.
    if (m_nLastCode != CURLE_OK || m_pCurl == nullptr) {
        return false;
    }
    const auto read = [this](CURLINFO info, int *pOut) {
        curl_off_t micros = 0;
        if (pOut != nullptr && curl_easy_getinfo(m_pCurl, info, &micros) == CURLE_OK) {
            *pOut = static_cast<int>(micros / 1000);
        }
    };
    read(CURLINFO_NAMELOOKUP_TIME_T, pLookupMs);
    read(CURLINFO_CONNECT_TIME_T, pConnectMs);
    read(CURLINFO_TOTAL_TIME_T, pTotalMs);
    return true;
}

size_t YqHttp::WriteCallback(char *pData, size_t nSize, size_t nCount, void *pObject) {
    auto *self = static_cast<YqHttp *>(pObject);
    // libcurl treats any return other than bytes as a write error and stops the transfer.
    const size_t bytes = nSize * nCount;
    switch (self->m_nMode) {
    case MODE_FILE:
        if (!self->m_outFile.is_open() || self->m_bPause) {
            return 0; // makes libcurl abort with CURLE_WRITE_ERROR
        }
        // With a cap of 100, 90 bytes written and a chunk of 20, 110 > 100 refuses it. A chunk
        // that lands exactly on the cap is accepted.
        if (self->m_nMaxBytes > 0 && self->m_nWritten + static_cast<int64_t>(bytes) > self->m_nMaxBytes) {
            return 0;
        }
        // The bytes are counted before the write; a failed write returns 0 either way.
        self->m_nWritten += static_cast<int64_t>(bytes);
        self->m_outFile.write(pData, static_cast<std::streamsize>(bytes));
        return self->m_outFile.good() ? bytes : 0;
    case MODE_POST:
    case MODE_GET:
        return self->AppendResponse(pData, bytes) ? bytes : 0; // 0 makes libcurl abort with CURLE_WRITE_ERROR
    default:
        return 0;
    }
}

bool YqHttp::AppendResponse(const char *pData, size_t nBytes) {
    const size_t needed = m_strResponse.size() + nBytes;
    // A cap of 0 means no limit: append grows the string its usual way.
    if (m_nMaxResponseBytes > 0) {
        const auto cap = static_cast<uint64_t>(m_nMaxResponseBytes);
        if (needed > cap) {
            m_bResponseTooLarge = true;
            return false;
        }
        // Grown by doubling as usual, but never past the cap.
        if (needed > m_strResponse.capacity()) {
            m_strResponse.reserve(static_cast<size_t>(
                std::min<uint64_t>(std::max<uint64_t>(needed, uint64_t(m_strResponse.capacity()) * 2), cap)));
        }
    }
    m_strResponse.append(pData, nBytes);
    return true;
}

int YqHttp::ProgressCallback(void *pObject, double dTotal, double dNow, double, double) {
    auto *self = static_cast<YqHttp *>(pObject);
    // A nonzero return aborts with CURLE_ABORTED_BY_CALLBACK. It is checked before reporting, so a
    // paused download sends no further progress.
    if (self->m_bPause) {
        return 1; // CURLE_ABORTED_BY_CALLBACK
    }
    if (self->m_pCallback != nullptr) {
        self->m_pCallback->OnProgress(self->m_pUserData, dTotal, dNow);
    }
    return 0;
}
