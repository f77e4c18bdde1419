#pragma once

// A loopback object store for tests: HTTP and HTTPS (test CA) on 127.0.0.1,
// each on its own ephemeral port, answering the five S3-style calls the
// client makes (PUT object, initiate, upload part, complete, abort) for one
// bucket, addressed as a virtual host ("<bucket>.cos.<region>.<domain>") or
// in the path. Every request is checked against the set credentials
// (signature version 2, access key, security token) and recorded; ETags are
// checked at completion; errors are S3 error XML.
//
// Control: the stored bytes and open uploads, the request record, a fault
// per operation and Nth request of it (status, delay, close, a part's ETag
// answered wrong), and a gate
// that holds one part's request until the test opens it:
//
//     costest::CosTestStore store;
//     store.SetFault(costest::CosOp::Part, 2, {500});
//     store.HoldPart(1);                   // part 1 waits in the store
//     ... store.WaitHeld(...); cancel; store.OpenGate();

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace yqbackend {
class BackendCerts;
}

namespace costest {

enum class CosOp { Put, Initiate, Part, Complete, Abort, Other };

struct CosStoreRequest {
    CosOp op = CosOp::Other;
    std::string strMethod;
    std::string strHost;  // Host header
    std::string strPath;  // as sent, still encoded
    std::string strQuery; // raw
    std::string strKey;   // decoded
    std::string strUploadId;
    uint64_t nPartNumber = 0;
    size_t nBodySize = 0;
    bool bTls = false;
    bool bVirtualHost = false;
    int nStatus = 0; // what the store answered (0: closed without answer)
};

struct CosFault {
    int nStatus = 0; // answer this status with an S3 error
    int nDelayMs = 0;
    bool bClose = false;   // reset the connection without an answer
    std::string strEtag{}; // a stored part is answered with this ETag, not its bytes' own
};

class CosTestStore {
public:
    struct Options {
        std::string strBucket = "live-1250000000";
        std::string strRegion = "ap-shanghai";
        std::string strDomain = "yq.localhost";
        std::string strSecretId = "TMP-ID-test";
        std::string strSecretKey = "TMP-KEY-test";
        std::string strToken = "TMP-SESSION-test";
    };

    CosTestStore();
    explicit CosTestStore(const Options &options);
    ~CosTestStore();
    CosTestStore(const CosTestStore &) = delete;
    CosTestStore &operator=(const CosTestStore &) = delete;

    uint16_t HttpPort() const { return m_nHttpPort; }
    uint16_t HttpsPort() const { return m_nHttpsPort; }
    std::string HttpEndpoint() const { return "http://127.0.0.1:" + std::to_string(m_nHttpPort); }
    std::string HttpsEndpoint() const { return "https://127.0.0.1:" + std::to_string(m_nHttpsPort); }
    // The bucket's host name, as the certificate names it.
    std::string VirtualHost() const;
    const std::string &CaFile() const;
    const Options &GetOptions() const { return m_options; }

    void SetCredentials(const std::string &secretId, const std::string &secretKey, const std::string &token);

    std::optional<std::string> Object(const std::string &key) const;
    std::vector<std::string> Keys() const;
    size_t OpenUploads() const;
    std::vector<CosStoreRequest> Requests() const;
    size_t Count(CosOp op) const;

    // Forgets the stored objects, open uploads and the request record.
    void Clear();

    // The nth request of op (1-based; 0: every one) meets the fault.
    void SetFault(CosOp op, int nth, const CosFault &fault);
    void ClearFaults();

    // Runs on the store's thread when a request of op arrives, before it is
    // answered (e.g. to change the client's world at that moment).
    void SetHook(CosOp op, std::function<void()> hook);

    // The request of this part number waits, after its body arrived and
    // before it is stored, until OpenGate (or 60 s).
    void HoldPart(uint64_t partNumber);
    bool WaitHeld(std::chrono::milliseconds timeout) const;
    void OpenGate();

    static constexpr int kMaxHoldMs = 60000;

    // Used by the request handlers.
    struct Exchange;
    void Handle(Exchange &exchange);

private:
    class Servers;
    struct Upload {
        std::string strKey;
        std::map<uint64_t, std::pair<std::string, std::string>> parts; // number -> (bytes, etag)
    };

    bool Authorised(const Exchange &exchange, std::string &code) const;
    std::optional<CosFault> FaultFor(CosOp op, int nth) const;
    void WaitAtGate(uint64_t partNumber);
    void Operate(Exchange &exchange);

    Options m_options;
    std::unique_ptr<yqbackend::BackendCerts> m_certs;
    std::unique_ptr<Servers> m_servers;
    uint16_t m_nHttpPort = 0;
    uint16_t m_nHttpsPort = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, std::string> m_objects;
    std::map<std::string, Upload> m_uploads;
    std::vector<CosStoreRequest> m_requests;
    std::map<CosOp, int> m_counts;
    std::map<std::pair<CosOp, int>, CosFault> m_faults;
    std::map<CosOp, std::function<void()>> m_hooks;
    uint64_t m_nNextId = 1;
    uint64_t m_nHeldPart = 0;
    bool m_bHeld = false;
    bool m_bGateOpen = false;
    bool m_bStopping = false;
};

} // namespace costest
