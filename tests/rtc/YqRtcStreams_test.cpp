// Frames forwarded by the RTC wrapper from several streams at once, each on
// its own thread as the engine delivers them: they run side by side, and a
// removed or replaced callback still gets none once the change returns.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "RtcTestSupport.h"

namespace {

constexpr int kStreams = 7; // six remote cameras and the local one
constexpr auto kBound = std::chrono::seconds(5);

// The wrapper as the engine sees it.
ITRTCVideoRenderCallback *RenderSide(IYqRtc *rtc) {
    return dynamic_cast<ITRTCVideoRenderCallback *>(rtc);
}

ITRTCVideoFrameCallback *ProcessSide(IYqRtc *rtc) {
    return dynamic_cast<ITRTCVideoFrameCallback *>(rtc);
}

// One small BGRA frame a stream, with its own buffers.
struct StreamFrame {
    explicit StreamFrame(int index) : userId(index == 0 ? "" : "t" + std::to_string(index)), pixels(8 * 4 * 4, 7) {
        frame.videoFormat = TRTCVideoPixelFormat_BGRA32;
        frame.bufferType = TRTCVideoBufferType_Buffer;
        frame.data = reinterpret_cast<char *>(pixels.data());
        frame.length = static_cast<uint32_t>(pixels.size());
        frame.width = 8;
        frame.height = 4;
        processed = frame;
        processedPixels = pixels;
        processed.data = reinterpret_cast<char *>(processedPixels.data());
    }

    // Stream 0 goes through the local process hook, the others are rendered.
    void Deliver(IYqRtc *rtc) {
        if (userId.empty()) {
            ProcessSide(rtc)->onProcessVideoFrame(&frame, &processed);
        } else {
            RenderSide(rtc)->onRenderVideoFrame(userId.c_str(), TRTCVideoStreamTypeBig, &frame);
        }
    }

    std::string userId;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> processedPixels;
    TRTCVideoFrame frame;
    TRTCVideoFrame processed;
};

// Holds each frame until every stream has one under way, or the bound passes.
class MeetingCallback : public RecordingRtcCallback {
public:
    int Peak() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_peak;
    }

    void CallBackRenderVideoFrame(const std::string &, int, TRTCVideoFrame *) override { Meet(); }
    int CallBackProcessVideoFrame(unsigned, unsigned, const unsigned char *, unsigned char *) override {
        Meet();
        return 0;
    }

private:
    void Meet() {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_inside;
        m_peak = std::max(m_peak, m_inside);
        m_met.notify_all();
        m_met.wait_for(lock, kBound, [this] { return m_peak == kStreams; });
        --m_inside;
    }

    std::mutex m_mutex;
    std::condition_variable m_met;
    int m_inside = 0;
    int m_peak = 0;
};

// Counts the frame calls that were still under way, or began, after the
// change that took the callback away returned.
class GuardedCallback : public RecordingRtcCallback {
public:
    std::atomic<bool> gone{false};
    std::atomic<int> calls{0};
    std::atomic<int> lateCalls{0};

    void CallBackRenderVideoFrame(const std::string &, int, TRTCVideoFrame *frame) override { Work(frame->data); }
    int CallBackProcessVideoFrame(unsigned, unsigned, const unsigned char *src, unsigned char *) override {
        Work(reinterpret_cast<const char *>(src));
        return 0;
    }

private:
    // Some time inside, so that calls straddle the change, then the check on the way out.
    void Work(const char *data) {
        calls++;
        char copy[64];
        for (int i = 0; i < 20; ++i) {
            std::memcpy(copy, data, sizeof(copy));
            std::this_thread::yield();
        }
        if (gone) {
            lateCalls++;
        }
    }
};

class RtcStreamsTest : public RtcFixture {
protected:
    // Runs body on one thread a stream, each with its own frame.
    template <class Body> void OnStreamThreads(Body body) {
        std::vector<std::thread> threads;
        for (int i = 0; i < kStreams; ++i) {
            threads.emplace_back([this, i, &body] {
                StreamFrame stream(i);
                body(stream);
            });
        }
        for (auto &thread : threads) {
            thread.join();
        }
    }
};

TEST_F(RtcStreamsTest, FramesOfDifferentStreamsRunSideBySide) {
    MeetingCallback meeting;
    rtc->SetCallback(&meeting);
    OnStreamThreads([&](StreamFrame &stream) { stream.Deliver(rtc); });
    EXPECT_EQ(meeting.Peak(), kStreams) << "frame calls of the streams were serialised";
    rtc->SetCallback(&callback);
}

TEST_F(RtcStreamsTest, NoFrameReachesACallbackOnceItsRemovalOrReplacementReturns) {
    struct Case {
        const char *name;
        bool replace; // SetCallback with another one instead of RemoveCallback
    };
    for (const Case &change : {Case{"removed", false}, Case{"replaced", true}}) {
        for (int round = 0; round < 5; ++round) {
            GuardedCallback guarded;
            RecordingRtcCallback next;
            rtc->SetCallback(&guarded);
            std::atomic<bool> stop{false};
            std::atomic<int> delivered{0};
            std::thread changer([&] {
                ASSERT_TRUE(WaitUntil([&] { return guarded.calls > 4 * kStreams; }));
                if (change.replace) {
                    rtc->SetCallback(&next);
                } else {
                    rtc->RemoveCallback(&guarded);
                }
                guarded.gone = true;
                // Frames go on for a while after the change.
                const int before = delivered;
                EXPECT_TRUE(WaitUntil([&] { return delivered > before + 4 * kStreams; }));
                stop = true;
            });
            OnStreamThreads([&](StreamFrame &stream) {
                while (!stop) {
                    stream.Deliver(rtc);
                    delivered++;
                }
            });
            changer.join();
            EXPECT_EQ(guarded.lateCalls.load(), 0) << change.name << ", round " << round;
            rtc->RemoveCallback(&next);
        }
    }
    rtc->SetCallback(&callback);
}

// A frame call may take its own callback away while other streams' frames
// are under way in the same callback, doing the same: nobody waits for a
// thread that is itself changing the callback.
TEST_F(RtcStreamsTest, FrameCallsThatRemoveTheirOwnCallbackAtOnceDoNotDeadlock) {
    class SelfRemoving : public MeetingCallback {
    public:
        explicit SelfRemoving(IYqRtc *rtc) : m_rtc(rtc) {}
        void CallBackRenderVideoFrame(const std::string &userId, int type, TRTCVideoFrame *frame) override {
            MeetingCallback::CallBackRenderVideoFrame(userId, type, frame);
            m_rtc->RemoveCallback(this);
        }
        int CallBackProcessVideoFrame(unsigned w, unsigned h, const unsigned char *src, unsigned char *dst) override {
            MeetingCallback::CallBackProcessVideoFrame(w, h, src, dst);
            m_rtc->SetCallback(this);
            return 0;
        }

    private:
        IYqRtc *m_rtc;
    };
    SelfRemoving removing(rtc);
    rtc->SetCallback(&removing);
    auto done =
        std::async(std::launch::async, [&] { OnStreamThreads([&](StreamFrame &stream) { stream.Deliver(rtc); }); });
    if (done.wait_for(kBound * 3) != std::future_status::ready) {
        ADD_FAILURE() << "frame calls deadlocked changing their own callback";
        std::abort(); // the stuck threads cannot be joined
    }
    EXPECT_EQ(removing.Peak(), kStreams);
    rtc->SetCallback(&callback);
}

} // namespace
