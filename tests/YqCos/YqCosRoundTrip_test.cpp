/*
 * Uploads files of chosen sizes through YqCos and checks what lands in an object store: a loopback
 * store of the fixture, reached as a virtual host over HTTPS, and a separate S3rver process,
 * reached in path style. RunTable drives the shared case table. Before each upload it clears the
 * fixture's result and progress recorders, then reads the stored object back by the key taken from
 * the returned URL. Endpoint, path style and CA bundle are set in m_env before Upload is called.
 * The refusal tests use wrong credentials, token, bucket or CA bundle and check the error fields
 * each result reports.
 */
#include "CosTestFixture.h"
#include "LogCapture.h"
#include "ResolverProbe.h"
#include "S3rverProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace {

using yqtest::CosResult;

// One upload of size bytes, with runs of zeros when zeroRuns is set, sent as one PUT or, when
// multipart, in parts requests; parts is checked only for multipart cases.
struct Case {
    const char *name;
    size_t size;
    bool zeroRuns;
    bool multipart;
    size_t parts; // part requests of a multipart upload
};

// Sizes sit around the part boundary: per this table, 2097151 bytes take one part request, 2097152
// take two and 6 MiB take four. The multipart cases sum to 1 + 1 + 2 + 4 = 8 part requests, the
// count the HTTPS test expects from the store.
const Case kCases[] = {
    {"empty, one PUT", 0, false, false, 0},
    {"one byte, one PUT", 1, false, false, 0},
    {"one byte, in parts", 1, false, true, 1},
    {"one part exactly", 2097151, false, true, 1},
    {"one byte over one part", 2097152, false, true, 2},
    {"6 MiB with zero runs, in parts", 6 * 1024 * 1024, true, true, 4},
    {"6 MiB with zero runs, one PUT", 6 * 1024 * 1024, true, false, 0},
};

class CosRoundTrip : public yqtest::CosTestFixture {
protected:
    // Uploads every case and checks result, URL, progress and the stored
    // bytes read back through stored(key).
    void RunTable(const std::string &config,
                  const std::function<std::optional<std::string>(const std::string &)> &stored) {
        for (const Case &c : kCases) {
            SCOPED_TRACE(c.name);
            // Both recorders are cleared for each case, so the single result and the progress
            // steps checked below belong to this upload only.
            m_results.Clear();
            m_progress.Clear();
            const std::string bytes = Bytes(c.size, c.zeroRuns);
            const std::string path = WriteFile("upload.bin", bytes);
            YqCos::GetInstance()->Upload(config.c_str(), c.multipart, Source(), "flag-1", path.c_str());

            ASSERT_EQ(m_results.Size(), 1u);
            const CosResult result = m_results.Items().front();
            ASSERT_TRUE(result.error.is_succ) << result.error.debug;
            EXPECT_EQ(result.info.file_size, c.size);
            EXPECT_EQ(result.info.file_flag, "flag-1");
            EXPECT_EQ(result.info.file_path, path);
            // The returned URL must start with the store's prefix at position 0, and the key
            // derived from it is what the stored object is looked up by.
            ASSERT_EQ(result.info.remote_url.rfind(UrlPrefix(), 0), 0u) << result.info.remote_url;
            EXPECT_EQ(result.info.remote_url.substr(result.info.remote_url.size() - 4), ".bin");
            const std::optional<std::string> object = stored(KeyOf(result.info.remote_url));
            ASSERT_TRUE(object.has_value());
            EXPECT_TRUE(*object == bytes) << "stored " << object->size() << " of " << bytes.size() << " bytes";

            const auto progress = m_progress.Items();
            // A single PUT may report any number of progress steps, so the step count is compared
            // only for uploads in parts.
            if (c.multipart) {
                EXPECT_EQ(progress.size(), c.parts);
            }
            // Every step must raise uploaded strictly and carry the full file size. An empty file
            // may report no step, which leaves last at 0, so the final check is skipped for size
            // 0.
            uint64_t last = 0;
            for (const auto &step : progress) {
                EXPECT_GT(step.uploaded, last);
                EXPECT_EQ(step.file_size, c.size);
                last = step.uploaded;
            }
            if (c.size > 0) {
                EXPECT_EQ(last, c.size);
            }
            // Nothing of the upload may still be running once its result has been reported.
            EXPECT_TRUE(Running().empty());
        }
    }
};

TEST_F(CosRoundTrip, LoopbackStoreAsVirtualHostOverHttps) {
    TempDir work;
    const std::string previous = std::filesystem::current_path().string();
    // Working in an empty temporary directory lets the later is_empty check catch any file the
    // uploader writes relative to the working directory; the previous directory is restored before
    // the log is inspected.
    ASSERT_EQ(::chdir(work.str().c_str()), 0);
    LogCapture log;
    // Cleared here so that Names lists only the lookups made by these uploads.
    ResolverProbe::Clear();

    RunTable(Config(), [this](const std::string &key) { return m_store.Object(key); });

    // The bucket's host is pinned to the store's address: never looked up.
    EXPECT_EQ(ResolverProbe::Names(), std::vector<std::string>());

    for (const auto &request : m_store.Requests()) {
        EXPECT_TRUE(request.bTls);
        EXPECT_TRUE(request.bVirtualHost) << request.strHost;
        EXPECT_EQ(request.strHost.rfind(m_store.VirtualHost(), 0), 0u);
    }
    // Eight part requests across the whole table, and every multipart upload must end with none
    // left open in the store.
    EXPECT_EQ(m_store.Count(costest::CosOp::Part), 1u + 1u + 2u + 4u);
    EXPECT_EQ(m_store.OpenUploads(), 0u);
    // Nothing written beside the program, no credential in the log.
    EXPECT_TRUE(std::filesystem::is_empty(work.path()));
    ASSERT_EQ(::chdir(previous.c_str()), 0);
    EXPECT_TRUE(log.Contains("mutil upload start!"));
    EXPECT_TRUE(log.Contains("[cos] PUT"));
    for (const char *secret : {"TMP-ID-test", "TMP-KEY-test", "TMP-SESSION-test"}) {
        EXPECT_FALSE(log.Contains(secret)) << secret;
    }
}

TEST_F(CosRoundTrip, ThirdPartyFakeInPathStyle) {
    S3rverProcess s3rver("live-1250000000");
    ASSERT_TRUE(s3rver.Running()) << s3rver.Error();
    // The fake is reached at its own endpoint, with the bucket named in the path rather than in
    // the host name.
    m_env.Set("CosEndpoint", s3rver.Endpoint());
    m_env.SetInt("CosPathStyle", 1);

    // The fake accepts kKey as both the key id and the secret; the session token is passed as
    // any-session.
    RunTable(Config(S3rverProcess::kKey, S3rverProcess::kKey, "any-session"),
             [&s3rver](const std::string &key) { return s3rver.Object(key); });
}

TEST_F(CosRoundTrip, ThirdPartyFakeRefusesAWrongSecret) {
    S3rverProcess s3rver("live-1250000000");
    ASSERT_TRUE(s3rver.Running()) << s3rver.Error();
    m_env.Set("CosEndpoint", s3rver.Endpoint());
    m_env.SetInt("CosPathStyle", 1);
    const std::string path = WriteFile("a.png", Bytes(1000));

    // Both upload kinds must yield exactly one failed result with no URL; only the single PUT is
    // held to a specific status and error code.
    for (const bool multipart : {false, true}) {
        SCOPED_TRACE(multipart ? "in parts" : "one PUT");
        m_results.Clear();
        YqCos::GetInstance()->Upload(Config(S3rverProcess::kKey, "WRONG").c_str(), multipart, Source(), "f",
                                     path.c_str());
        ASSERT_EQ(m_results.Size(), 1u);
        const CosResult result = m_results.Items().front();
        EXPECT_FALSE(result.error.is_succ);
        EXPECT_TRUE(result.info.remote_url.empty());
        if (!multipart) {
            // A refused initiate reports only that the upload failed.
            EXPECT_EQ(result.error.http_status, 403);
            EXPECT_EQ(result.error.err_code, "SignatureDoesNotMatch");
            EXPECT_FALSE(result.error.debug.empty());
        }
    }
}

TEST_F(CosRoundTrip, LoopbackStoreChecksCredentialsAndCertificate) {
    const std::string path = WriteFile("b.txt", Bytes(10));
    // One refusal: the Config arguments and CA bundle to use, and the HTTP status and error code
    // the result must carry.
    struct Check {
        const char *name;
        std::string config;
        std::string caBundle;
        int status;
        const char *code;
    };
    const std::string storeCa = m_store.CaFile();
    const Check checks[] = {
        {"wrong secret", Config("TMP-ID-test", "WRONG"), storeCa, 403, "SignatureDoesNotMatch"},
        {"wrong token", Config("TMP-ID-test", "TMP-KEY-test", "OLD-SESSION"), storeCa, 403, "InvalidToken"},
        {"unknown key id", Config("OTHER-ID"), storeCa, 403, "InvalidAccessKeyId"},
        {"unknown bucket", Config("TMP-ID-test", "TMP-KEY-test", "TMP-SESSION-test", "other"), storeCa, 404,
         "NoSuchBucket"},
        {"untrusted certificate", Config(), m_server.CaFile(), 0, ""},
    };
    for (const Check &check : checks) {
        SCOPED_TRACE(check.name);
        m_results.Clear();
        // CaBundle is set for each check. The last check gives a bundle other than the store's, so
        // the connection fails before any HTTP status, leaving status 0 and an empty code.
        m_env.Set("CaBundle", check.caBundle);
        YqCos::GetInstance()->Upload(check.config.c_str(), false, Source(), "f", path.c_str());
        ASSERT_EQ(m_results.Size(), 1u);
        const CosResult result = m_results.Items().front();
        EXPECT_FALSE(result.error.is_succ);
        EXPECT_EQ(result.error.http_status, check.status);
        EXPECT_EQ(result.error.err_code, check.code);
        // Refusals answered over HTTP carry request and trace IDs and a resource address starting
        // with a slash; a connection failure carries only an error message.
        if (check.status != 0) {
            EXPECT_FALSE(result.error.request_id.empty());
            EXPECT_FALSE(result.error.trace_id.empty());
            EXPECT_EQ(result.error.resource_addr.rfind("/", 0), 0u);
        } else {
            EXPECT_FALSE(result.error.err_msg.empty());
        }
    }
    // No refused upload may leave an object in the store.
    EXPECT_TRUE(m_store.Keys().empty());
}

} // namespace
