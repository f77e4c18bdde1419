/*
 * Drives the object-storage client against a local HTTPS test store and checks what reaches the
 * store: key encoding, how part streams are read, the store's checks when an upload completes,
 * time-outs and certificate checks, progress callbacks, and host pinning. Each test builds its
 * client from StoreConfig, so every request goes to that store's endpoint and trusts its CA file.
 * StartUpload performs the initiate-and-send steps that multipart tests share, and each test then
 * completes or aborts the upload itself. The store's recorded objects, requests and open uploads
 * are the evidence the tests check. The first test also runs a separate S3rver process that checks
 * request signatures.
 */
#include "CosAPI.h"
#include "CosLog.h"
#include "CosTestStore.h"
#include "ResolverProbe.h"
#include "S3rverProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <streambuf>
#include <utility>

namespace {

using costest::CosOp;
using namespace qcloud_cos;

// Fixed test credentials and region; the endpoint, domain and CA file all come from the given
// store, so requests reach it over TLS and the client trusts its certificate.
CosConfig StoreConfig(const costest::CosTestStore &store) {
    CosConfig config(1250000000, "TMP-ID-test", "TMP-KEY-test", "ap-shanghai");
    config.SetTmpToken("TMP-SESSION-test");
    config.SetEndpoint(store.HttpsEndpoint());
    config.SetDomain(store.GetOptions().strDomain);
    config.SetCaFile(store.CaFile());
    return config;
}

// Initiates, sends the given parts and returns the upload id.
std::string StartUpload(CosAPI &api, const std::string &bucket, const std::string &key,
                        const std::vector<std::string> &parts, std::vector<std::string> &etags) {
    // EXPECT rather than ASSERT is used throughout because gtest's ASSERT macros return void and
    // cannot sit in a function that returns a value; a failed step records a failure and the loop
    // carries on.
    InitMultiUploadResp init;
    EXPECT_TRUE(api.InitMultiUpload(InitMultiUploadReq(bucket, key), &init).IsSucc());
    for (size_t i = 0; i < parts.size(); ++i) {
        std::istringstream in(parts[i]);
        UploadPartDataReq req(bucket, key, init.GetUploadId(), in);
        // Part numbers are one-based, so parts[0] is sent as part 1; etags are appended in the
        // same order, so etags[i] belongs to part i + 1.
        req.SetPartNumber(i + 1);
        UploadPartDataResp resp;
        EXPECT_TRUE(api.UploadPartData(req, &resp).IsSucc());
        etags.push_back(resp.GetEtag());
    }
    return init.GetUploadId();
}

// A stream that cannot seek: its length shows only by reading it through.
class OneWayBuffer : public std::streambuf {
public:
    // The get area spans the owned copy of the bytes, and std::streambuf's default seekoff reports
    // failure, so a reader cannot learn the size by seeking and must read to the end.
    explicit OneWayBuffer(const std::string &bytes) : m_bytes(bytes) {
        setg(m_bytes.data(), m_bytes.data(), m_bytes.data() + m_bytes.size());
    }

private:
    // Owns the bytes, so the get-area pointers set in the constructor stay valid for the buffer's
    // whole life.
    std::string m_bytes;
};

TEST(CosClient, KeysFromOutsideArePercentEncodedInThePath) {
    // A space, non-ASCII text and the characters +, %, ?, # and & all have to be percent-encoded
    // in the request path; left raw, they would end or change the path.
    const std::string key = "room 1/图片 +%?#&.png";
    // The explicit length of 5 keeps the embedded NUL bytes; built from the literal alone, the
    // string would stop at the first NUL.
    const std::string bytes("a\0b\0c", 5);
    {
        costest::CosTestStore store;
        CosAPI api(StoreConfig(store));
        std::vector<std::string> etags;
        const std::string id = StartUpload(api, "live-1250000000", key, {bytes}, etags);
        CompleteMultiUploadReq complete("live-1250000000", key, id);
        complete.SetPartNumbers({1});
        complete.SetEtags(etags);
        CompleteMultiUploadResp resp;
        ASSERT_TRUE(api.CompleteMultiUpload(complete, &resp).IsSucc());
        ASSERT_TRUE(store.Object(key).has_value());
        EXPECT_EQ(*store.Object(key), bytes);
        // The first recorded request is the initiate; no raw space in its path shows the key went
        // out encoded.
        EXPECT_EQ(store.Requests().front().strPath.find(' '), std::string::npos);
    }
    {
        // The fake checks the signature over its own encoding of the key.
        S3rverProcess s3rver("live-1250000000");
        ASSERT_TRUE(s3rver.Running()) << s3rver.Error();
        CosConfig config(1250000000, S3rverProcess::kKey, S3rverProcess::kKey, "ap-shanghai");
        config.SetEndpoint(s3rver.Endpoint());
        // Path style puts the bucket in the path instead of the host name, so the local process
        // needs no per-bucket host names.
        config.SetPathStyle(true);
        CosAPI api(config);
        std::vector<std::string> etags;
        const std::string id = StartUpload(api, "live-1250000000", key, {bytes}, etags);
        CompleteMultiUploadReq complete("live-1250000000", key, id);
        complete.SetPartNumbers({1});
        complete.SetEtags(etags);
        CompleteMultiUploadResp resp;
        const CosResult result = api.CompleteMultiUpload(complete, &resp);
        EXPECT_TRUE(result.IsSucc()) << result.DebugString();
    }
}

TEST(CosClient, APartIsItsStreamFromWhereItStandsToItsEnd) {
    costest::CosTestStore store;
    CosAPI api(StoreConfig(store));
    const std::string bytes("ab\0cd\0\0ef", 9);
    // Three streams over the same nine bytes. whole starts at 0, advanced starts at offset 3, and
    // oneWay cannot seek; each part must be exactly what remains from the stream's current
    // position.
    std::istringstream whole(bytes);
    std::istringstream advanced(bytes);
    // After skipping 3 bytes the part is bytes.substr(3), the six bytes "cd\0\0ef"; a client that
    // rewound or measured from the start would send all nine.
    advanced.ignore(3);
    OneWayBuffer oneWayBuffer(bytes);
    std::istream oneWay(&oneWayBuffer);
    const std::pair<std::istream *, std::string> parts[] = {
        {&whole, bytes}, {&advanced, bytes.substr(3)}, {&oneWay, bytes}};

    InitMultiUploadResp init;
    ASSERT_TRUE(api.InitMultiUpload(InitMultiUploadReq("live-1250000000", "k"), &init).IsSucc());
    std::vector<uint64_t> numbers;
    std::vector<std::string> etags;
    std::string expected;
    for (const auto &part : parts) {
        UploadPartDataReq req("live-1250000000", "k", init.GetUploadId(), *part.first);
        req.SetPartNumber(numbers.size() + 1);
        UploadPartDataResp resp;
        ASSERT_TRUE(api.UploadPartData(req, &resp).IsSucc()) << numbers.size() + 1;
        numbers.push_back(numbers.size() + 1);
        etags.push_back(resp.GetEtag());
        // The object is the parts joined in order: 9 + 6 + 9 = 24 bytes.
        expected += part.second;
    }
    CompleteMultiUploadReq complete("live-1250000000", "k", init.GetUploadId());
    complete.SetPartNumbers(numbers);
    complete.SetEtags(etags);
    CompleteMultiUploadResp resp;
    ASSERT_TRUE(api.CompleteMultiUpload(complete, &resp).IsSucc());
    EXPECT_EQ(store.Object("k"), std::optional<std::string>(expected));
}

TEST(CosClient, StoreChecksPartsAtCompletion) {
    costest::CosTestStore store;
    CosAPI api(StoreConfig(store));
    struct Case {
        const char *name;
        std::vector<uint64_t> numbers;
        std::vector<std::string> etags; // "" = the real one of that part
        const char *code;
    };
    // Every case is a completion the store turns down with 400; the code tells which check failed.
    // A wrong ETag and a part number never uploaded give InvalidPart, numbers that go down give
    // InvalidPartOrder, and an empty list gives MalformedXML.
    const Case cases[] = {
        {"wrong ETag", {1, 2}, {"", "\"0000\""}, "InvalidPart"},
        {"unknown part", {1, 3}, {"", ""}, "InvalidPart"},
        {"descending order", {2, 1}, {"", ""}, "InvalidPartOrder"},
        {"no parts", {}, {}, "MalformedXML"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> real;
        // Each case opens a fresh upload with parts 1 and 2, so the cases stay independent.
        const std::string id = StartUpload(api, "live-1250000000", "k", {"one", "two"}, real);
        std::vector<std::string> etags;
        for (size_t i = 0; i < c.numbers.size(); ++i) {
            // An empty expected ETag picks the real one. The part number is clamped to 2 so that
            // the unknown part 3 still finds an entry: {1, 3} uses real[0] and real[1]. {2, 1}
            // uses real[1] and real[0].
            etags.push_back(c.etags[i].empty() ? real[std::min<size_t>(c.numbers[i], 2) - 1] : c.etags[i]);
        }
        CompleteMultiUploadReq complete("live-1250000000", "k", id);
        complete.SetPartNumbers(c.numbers);
        complete.SetEtags(etags);
        CompleteMultiUploadResp resp;
        const CosResult result = api.CompleteMultiUpload(complete, &resp);
        EXPECT_FALSE(result.IsSucc());
        EXPECT_EQ(result.GetHttpStatus(), 400);
        EXPECT_EQ(result.GetErrorCode(), c.code);
        AbortMultiUploadResp aborted;
        // Every case's upload is aborted, which is what lets OpenUploads reach 0 below.
        EXPECT_TRUE(api.AbortMultiUpload(AbortMultiUploadReq("live-1250000000", "k", id), &aborted).IsSucc());
    }
    EXPECT_EQ(store.OpenUploads(), 0u);
    EXPECT_FALSE(store.Object("k").has_value());
    AbortMultiUploadResp aborted;
    // All uploads opened above have been aborted, so this id names no open upload and the store
    // answers 404 NoSuchUpload.
    const CosResult again = api.AbortMultiUpload(AbortMultiUploadReq("live-1250000000", "k", "upload-1"), &aborted);
    EXPECT_EQ(again.GetHttpStatus(), 404);
    EXPECT_EQ(again.GetErrorCode(), "NoSuchUpload");
}

TEST(CosClient, TimeOutsAndTheCertificateNameBoundEveryRequest) {
    costest::CosTestStore store;
    std::istringstream none;
    {
        // An answer later than the receive time-out: a failure, by that
        // time-out.
        CosConfig config = StoreConfig(store);
        config.SetReceiveTimeoutMs(300);
        store.SetFault(CosOp::Initiate, 1, costest::CosFault{0, 5000});
        CosAPI api(config);
        InitMultiUploadResp resp;
        const CosResult result = api.InitMultiUpload(InitMultiUploadReq("live-1250000000", "slow"), &resp);
        EXPECT_FALSE(result.IsSucc());
        // Status 0 means no HTTP answer arrived at all; the failure comes from the transport, not
        // the store.
        EXPECT_EQ(result.GetHttpStatus(), 0);
        EXPECT_NE(result.GetErrorMsg().find("nothing sent or received for 300 ms"), std::string::npos)
            << result.GetErrorMsg();
    }
    {
        // The bucket's host under another domain is not on the certificate.
        CosConfig config = StoreConfig(store);
        // The bucket host becomes live-1250000000.other.localhost, a name the store's certificate
        // does not cover, so the TLS handshake fails before any HTTP status exists.
        config.SetDomain("other.localhost");
        CosAPI api(config);
        InitMultiUploadResp resp;
        const CosResult result = api.InitMultiUpload(InitMultiUploadReq("live-1250000000", "k"), &resp);
        EXPECT_FALSE(result.IsSucc());
        EXPECT_EQ(result.GetHttpStatus(), 0);
        // Matching "ertificate" accepts both "Certificate" and "certificate" in the message.
        EXPECT_NE(result.GetErrorMsg().find("ertificate"), std::string::npos) << result.GetErrorMsg();
    }
}

TEST(CosClient, PutReportsProgressPerChunkAndCallsDoneOnce) {
    costest::CosTestStore store;
    CosAPI api(StoreConfig(store));
    const std::string path = ::testing::TempDir() + "/cos-put.bin";
    // 200 KiB is 204800 bytes: three full 65536-byte chunks, then an 8192-byte remainder.
    const std::string bytes(200 * 1024, 'x');
    { std::ofstream(path, std::ios::binary) << bytes; }
    PutObjectByFileReq req("live-1250000000", "p.bin", path);
    std::vector<uint64_t> steps;
    int done = 0;
    int marker = 0;
    // The progress callback gets the handler's user data (set below) and the file's total size on
    // every call.
    req.SetTransferProgressCallback([&](uint64_t sent, uint64_t total, void *user) {
        steps.push_back(sent);
        EXPECT_EQ(total, bytes.size());
        EXPECT_EQ(user, &marker);
    });
    req.SetDoneCallback([&](const std::shared_ptr<AsyncContext> &context, void *user) {
        ++done;
        EXPECT_TRUE(context->GetResult().IsSucc());
        EXPECT_EQ(user, &marker);
    });
    // The handler's user data is what both callbacks receive as their last argument.
    auto handler = std::make_shared<TransferHandler>(req.GetLocalFileSize());
    handler->SetUserData(&marker);
    PutObjectByFileResp resp;
    ASSERT_TRUE(api.PutObject(req, &resp, handler).IsSucc());
    // Cumulative counts after each chunk: 65536, 131072 and 196608, then 204800 for the last 8192
    // bytes.
    EXPECT_EQ(steps, (std::vector<uint64_t>{65536, 131072, 196608, 204800}));
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(resp.GetEtag().empty());
    EXPECT_EQ(*store.Object("p.bin"), bytes);
    std::remove(path.c_str());
}

TEST(CosClient, ABucketHostPinnedToTheEndpointIsNeverLookedUp) {
    // A domain outside ".localhost": only the pin brings these requests to
    // the store.
    costest::CosTestStore::Options options;
    // The store is given a domain outside ".localhost", so the bucket host has no local resolution
    // of its own.
    options.strDomain = "pinned.test";
    costest::CosTestStore store(options);
    const std::string path = ::testing::TempDir() + "/cos-pinned.bin";
    { std::ofstream(path, std::ios::binary) << std::string(100 * 1024, 'p'); }
    // Empties the probe's record of looked-up names, so the check below sees only lookups made by
    // this test.
    ResolverProbe::Clear();
    {
        CosAPI api(StoreConfig(store));
        PutObjectByFileReq put("live-1250000000", "whole.bin", path);
        PutObjectByFileResp putResp;
        EXPECT_TRUE(api.PutObject(put, &putResp, nullptr).IsSucc());
        std::vector<std::string> etags;
        const std::string id = StartUpload(api, "live-1250000000", "parts.bin", {"one", "two"}, etags);
        CompleteMultiUploadReq complete("live-1250000000", "parts.bin", id);
        complete.SetPartNumbers({1, 2});
        complete.SetEtags(etags);
        CompleteMultiUploadResp resp;
        EXPECT_TRUE(api.CompleteMultiUpload(complete, &resp).IsSucc());
        EXPECT_EQ(store.Object("parts.bin"), std::optional<std::string>("onetwo"));
        // One put, one initiate, two parts and one complete make five requests.
        EXPECT_EQ(store.Requests().size(), 5u);
        for (const auto &request : store.Requests()) {
            // Each request came over TLS and addressed the bucket by virtual host, so the host was
            // pinned to the endpoint without any change to the URL style.
            EXPECT_TRUE(request.bTls && request.bVirtualHost) << request.strHost;
        }
        EXPECT_EQ(ResolverProbe::Names(), std::vector<std::string>());
    }
    {
        // Without an endpoint the bucket's host is a name to look up: the
        // probe hears of it (and refuses it), so the silence above is real.
        CosConfig config = StoreConfig(store);
        // Without an endpoint the client has to resolve the bucket host itself.
        config.SetEndpoint("");
        CosAPI api(config);
        InitMultiUploadResp resp;
        const CosResult result = api.InitMultiUpload(InitMultiUploadReq("live-1250000000", "k"), &resp);
        EXPECT_FALSE(result.IsSucc());
        EXPECT_EQ(result.GetHttpStatus(), 0);
        const std::vector<std::string> names = ResolverProbe::Names();
        // Finding the store's virtual host among the looked-up names shows the probe does see
        // lookups, so the empty list above is meaningful.
        EXPECT_NE(std::find(names.begin(), names.end(), store.VirtualHost()), names.end());
    }
    std::remove(path.c_str());
}

} // namespace
