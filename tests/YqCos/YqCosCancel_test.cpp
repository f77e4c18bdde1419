#include "CosTestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using costest::CosOp;

class CosCancel : public yqtest::CosTestFixture {
protected:
    // Starts a multipart upload on its own thread with part `held` held in
    // the store, cancels it while held, then lets the part through.
    void CancelWhileHeld(size_t size, uint64_t held) {
        const std::string path = WriteFile("cancel.bin", Bytes(size));
        m_store.HoldPart(held);
        std::thread uploader(
            [&] { YqCos::GetInstance()->Upload(Config().c_str(), true, Source(), "flag-x", path.c_str()); });
        const bool wasHeld = m_store.WaitHeld(std::chrono::seconds(60));
        EXPECT_TRUE(wasHeld);
        if (wasHeld) {
            EXPECT_EQ(Running().size(), 1u);
            EXPECT_TRUE(YqCos::GetInstance()->DeleteObject(Source(), "flag-x"));
            EXPECT_TRUE(Running().empty());
        }
        m_store.OpenGate();
        uploader.join();
    }

    void ExpectCancelled(size_t parts) {
        ASSERT_EQ(m_results.Size(), 1u);
        const yqtest::CosResult result = m_results.Items().front();
        EXPECT_FALSE(result.error.is_succ);
        EXPECT_EQ(result.error.http_status, 0);
        EXPECT_TRUE(result.error.err_code.empty());
        EXPECT_TRUE(result.info.remote_url.empty());
        EXPECT_EQ(m_store.Count(CosOp::Part), parts);
        EXPECT_EQ(m_store.Count(CosOp::Complete), 0u);
        EXPECT_EQ(m_store.Count(CosOp::Abort), 1u);
        EXPECT_EQ(m_store.OpenUploads(), 0u);
        EXPECT_TRUE(m_store.Keys().empty());
        EXPECT_TRUE(Running().empty());
    }
};

TEST_F(CosCancel, BeforePartTwoStopsAndAborts) {
    CancelWhileHeld(3 * 2097151, 1);
    ExpectCancelled(1);
}

TEST_F(CosCancel, AfterTheLastPartStillAbortsAndReportsOnce) {
    CancelWhileHeld(2097152, 2);
    ExpectCancelled(2);
}

TEST_F(CosCancel, KnownOnlyOnceInitiatedAndANewUploadStartsUncancelled) {
    EXPECT_FALSE(YqCos::GetInstance()->DeleteObject(Source(), "never-uploaded"));
    EXPECT_FALSE(YqCos::GetInstance()->DeleteObject(Source(), nullptr));
    const std::string path = WriteFile("done.bin", Bytes(5000));
    // A single PUT keeps no state to cancel.
    YqCos::GetInstance()->Upload(Config().c_str(), false, Source(), "put-only", path.c_str());
    EXPECT_FALSE(YqCos::GetInstance()->DeleteObject(Source(), "put-only"));

    YqCos::GetInstance()->Upload(Config().c_str(), true, Source(), "done", path.c_str());
    ASSERT_EQ(m_results.Size(), 2u);
    ASSERT_TRUE(m_results.Items().back().error.is_succ);
    // Finished, but its state is known: true, and a running task of the pair
    // (a new PUT of the same flag, say) goes from the list.
    EXPECT_TRUE(YqCos::GetInstance()->DeleteObject(Source(), "done"));
    EXPECT_TRUE(Running().empty());

    // The pair's flag is set now; the next multipart upload starts clear.
    YqCos::GetInstance()->Upload(Config().c_str(), true, Source(), "done", path.c_str());
    ASSERT_EQ(m_results.Size(), 3u);
    EXPECT_TRUE(m_results.Items().back().error.is_succ);
    EXPECT_EQ(m_store.Keys().size(), 3u);
}

// Bookkeeping calls from other threads while uploads run (ThreadSanitizer
// builds check the locking).
TEST_F(CosCancel, ConcurrentCallsWhileUploading) {
    const std::string path = WriteFile("busy.bin", Bytes(3 * 2097151));
    std::atomic<bool> done{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> others;
    others.emplace_back([&] {
        while (!done) {
            YqCos::GetInstance()->DeleteObject(Source(), "other-flag");
            ++calls;
        }
    });
    others.emplace_back([&] {
        while (!done) {
            std::list<YqCosUploadFileInfo> running;
            YqCos::GetInstance()->GetUploadingTask(Source(), running);
            EXPECT_LE(running.size(), 1u);
            ++calls;
        }
    });
    others.emplace_back([&] {
        while (!done) {
            YqCos::GetInstance()->SetResultCallback(Source(8),
                                                    [](const YqCosUploadFileInfo &, const YqCosErrorInfo &) {});
            YqCos::GetInstance()->SetProgressCallback(Source(8), [](const YqCosUploadFileInfo &) {});
            ++calls;
        }
    });
    for (int i = 0; i < 3; ++i) {
        YqCos::GetInstance()->Upload(Config().c_str(), i % 2 == 0, Source(), "busy", path.c_str());
    }
    done = true;
    for (auto &thread : others) {
        thread.join();
    }
    EXPECT_GT(calls.load(), 0);
    ASSERT_EQ(m_results.Size(), 3u);
    for (const auto &result : m_results.Items()) {
        EXPECT_TRUE(result.error.is_succ) << result.error.debug;
    }
    EXPECT_TRUE(Running().empty());
}

} // namespace
