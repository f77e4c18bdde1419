/*
 * Injects faults into a loopback COS store and checks that a failed upload is cleaned up: exactly
 * one failed result, no stored object, no open multipart upload and no running task. Each case
 * builds a fresh store and points the CosEndpoint and CaBundle settings at it, then runs its
 * arrange step. A second test feeds malformed configurations and null arguments and checks that no
 * request reaches the store.
 */
#include "CosTestFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace {

using costest::CosFault;
using costest::CosOp;

// arrange runs after the file is written and before Upload, with the fresh store and the file
// path. status and code are what the single result must carry. aborts is the number of Abort
// requests the store must see.
struct FailureCase {
    const char *name;
    size_t size;
    bool multipart;
    std::function<void(costest::CosTestStore &, const std::string &path)> arrange;
    int status;       // of the reported result
    const char *code; // of the reported result
    size_t aborts;
};

class CosFailures : public yqtest::CosTestFixture {};

// Every failure ends in one result, leaves no object, no open upload in the
// store and no running task.
TEST_F(CosFailures, EachFailureReportsOnceAndLeavesNothingOpen) {
    // 2 × 2097151 + 10 = 4194312 bytes, so faults aimed at part 2 find a second part to hit.
    const size_t threeParts = 2 * 2097151 + 10;
    // A refused initiate reports status 0 with no code and needs no abort, because nothing was
    // opened. Every failure after initiate must end in exactly one abort. Errors the store returns
    // on put and complete come through as status and code, including a 200 answer whose body is an
    // error.
    const FailureCase cases[] = {
        {"put refused", 1000, false,
         [](costest::CosTestStore &s, const std::string &) { s.SetFault(CosOp::Put, 1, CosFault{500}); }, 500,
         "InternalError", 0},
        {"initiate refused", threeParts, true,
         [](costest::CosTestStore &s, const std::string &) { s.SetFault(CosOp::Initiate, 1, CosFault{500}); }, 0, "",
         0},
        {"part 2 refused", threeParts, true,
         [](costest::CosTestStore &s, const std::string &) { s.SetFault(CosOp::Part, 2, CosFault{500}); }, 0, "", 1},
        {"part 2 connection reset", threeParts, true,
         [](costest::CosTestStore &s, const std::string &) {
             s.SetFault(CosOp::Part, 2, CosFault{0, 0, true});
         },
         0, "", 1},
        {"part 2 answered with an ETag its bytes do not give", threeParts, true,
         [](costest::CosTestStore &s, const std::string &) {
             // The store accepts the part with an ETag that does not match its bytes, so
             // completion is refused with 400 InvalidPart.
             s.SetFault(CosOp::Part, 2, CosFault{0, 0, false, "\"0123456789abcdef0123456789abcdef\""});
         },
         400, "InvalidPart", 1},
        {"the store stops answering during part 2", threeParts, true,
         [this](costest::CosTestStore &s, const std::string &) {
             // A 1000 ms receive timeout is far shorter than the store's longest hold, so the
             // client gives up on part 2 instead of waiting.
             m_env.SetInt("CosReceiveTimeoutMs", 1000);
             s.SetFault(CosOp::Part, 2, CosFault{0, costest::CosTestStore::kMaxHoldMs});
         },
         0, "", 1},
        {"completion refused", threeParts, true,
         [](costest::CosTestStore &s, const std::string &) { s.SetFault(CosOp::Complete, 1, CosFault{500}); }, 500,
         "InternalError", 1},
        {"completion answered 200 with an error", threeParts, true,
         [](costest::CosTestStore &s, const std::string &) { s.SetFault(CosOp::Complete, 1, CosFault{200}); }, 200,
         "InternalError", 1},
        {"file gone after initiate", threeParts, true,
         [](costest::CosTestStore &s, const std::string &path) {
             // Deleting the file once initiate is handled makes reading the parts fail while an
             // upload is already open, so it must be aborted.
             s.SetHook(CosOp::Initiate, [path] { std::remove(path.c_str()); });
         },
         0, "", 1},
        {"zero bytes in parts: empty completion refused", 0, true, [](costest::CosTestStore &, const std::string &) {},
         400, "MalformedXML", 1},
    };
    for (const FailureCase &c : cases) {
        SCOPED_TRACE(c.name);
        costest::CosTestStore store;
        m_env.Set("CosEndpoint", store.HttpsEndpoint());
        m_env.Set("CaBundle", store.CaFile());
        // Reset on every pass so the 1000 ms timeout set by the stall case does not carry into
        // later cases.
        m_env.SetInt("CosReceiveTimeoutMs", 0);
        m_results.Clear();
        const std::string path = WriteFile("fail.dat", Bytes(c.size));
        c.arrange(store, path);

        // The result is checked as soon as Upload returns, so it must be reported before then.
        YqCos::GetInstance()->Upload(Config().c_str(), c.multipart, Source(), "flag-f", path.c_str());

        ASSERT_EQ(m_results.Size(), 1u);
        const yqtest::CosResult result = m_results.Items().front();
        EXPECT_FALSE(result.error.is_succ);
        EXPECT_EQ(result.error.http_status, c.status);
        EXPECT_EQ(result.error.err_code, c.code);
        EXPECT_TRUE(result.info.remote_url.empty());
        EXPECT_TRUE(store.Keys().empty());
        EXPECT_EQ(store.OpenUploads(), 0u);
        EXPECT_EQ(store.Count(CosOp::Abort), c.aborts);
        EXPECT_TRUE(Running().empty());
    }
}

// Results of a source without a result callback are dropped; one set to an
// empty function keeps successes only (see the bookkeeping tests).
TEST_F(CosFailures, RejectedConfigurationSendsNothingAndReports10086) {
    const std::string path = WriteFile("c.png", Bytes(10));
    // Each rejected config (not JSON, empty, an array, credentials as text, no credentials, a bare
    // number) must report code 10086, start no task and send nothing.
    const char *configs[] = {"not json", "", "[]", R"({"credentials": "text"})", R"({"cos_region": "x"})", "3"};
    for (const char *config : configs) {
        SCOPED_TRACE(config);
        m_results.Clear();
        YqCos::GetInstance()->Upload(config, true, Source(), "flag-c", path.c_str());
        ASSERT_EQ(m_results.Size(), 1u);
        EXPECT_EQ(m_results.Items().front().error.err_code, "10086");
        EXPECT_FALSE(m_results.Items().front().error.is_succ);
        EXPECT_TRUE(Running().empty());
    }
    m_results.Clear();
    YqCos::GetInstance()->Upload(nullptr, false, Source(), "flag-c", path.c_str());
    ASSERT_EQ(m_results.Size(), 1u);
    EXPECT_EQ(m_results.Items().front().error.err_code, "10086");
    // Null flag or path: nothing at all.
    m_results.Clear();
    YqCos::GetInstance()->Upload(Config().c_str(), false, Source(), nullptr, path.c_str());
    YqCos::GetInstance()->Upload(Config().c_str(), false, Source(), "flag-c", nullptr);
    EXPECT_EQ(m_results.Size(), 0u);
    EXPECT_TRUE(m_store.Requests().empty());
}

} // namespace
