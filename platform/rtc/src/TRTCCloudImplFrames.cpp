// The engine's picture side: camera, screen and remote frames made from
// test patterns, handed to the render callbacks, and the remote pumps.
#include "TRTCCloudImpl.h"

#include "EngineWorld.h"
#include "TRTCCloudHelpers.h"
#include "TestPattern.h"

#include <algorithm>
#include <chrono>

namespace {

using rtcstandin::OrEmpty;
using rtcstandin::ResolutionSize;

// Builds local camera, screen-share and remote video frames from test patterns and hands them to
// the registered render callbacks. A VideoPump calls each frame function with a rising frame
// index. The function sizes the picture, emits onFirstVideoFrame on index 0, fills a per-thread
// RGBA buffer and passes it to Deliver, which converts it to the target's format and counts it in
// the shared world state. RefreshRemotePumps keeps one remote pump per wanted (user, stream) pair.
// Pumps no longer wanted are asked to stop and parked in m_retired until their threads have
// finished. Camera and screen pass different seeds to TestPattern::Fill.
constexpr uint32_t kCameraSeed = 1;
constexpr uint32_t kScreenSeed = 2;

uint64_t NowMs() {
    using namespace std::chrono;
    // Timestamps are milliseconds on a monotonic clock, not wall-clock time, so they only compare
    // with each other.
    return static_cast<uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

uint32_t StreamSeed(const std::string &userId, int streamType) {
    return RtcEngineStreamSeed(userId, streamType);
}

// Small and sub streams are both fed from what the user publishes.
int PublishedStream(int streamType) {
    // Picks the slot in a remote user's width, height and video arrays: the sub stream maps to
    // slot 2, and every other type maps to slot 0.
    return streamType == TRTCVideoStreamTypeSub ? 2 : 0;
}

} // namespace

int TRTCCloudImpl::FrameInterval() const {
    // Read when a pump is created and on each statistics tick, so a changed frame interval reaches
    // only pumps created after the change.
    return EngineWorld::Get().With([](WorldState &s) { return s.frameIntervalMs; });
}

std::pair<int, int> TRTCCloudImpl::CameraSize() {
    const TXCameraCaptureParam param = m_deviceManager->CameraParam();
    // Manual capture with a positive width and height wins, so manual 640x360 gives 640x360.
    // Manual 0x360, or any other mode, falls back to the encoder resolution.
    if (param.mode == TXCameraCaptureManual && param.width > 0 && param.height > 0) {
        return {param.width, param.height};
    }
    // m_encParam is written under m_stateMutex by setVideoEncoderParam, so it is read under the
    // same lock.
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return ResolutionSize(m_encParam);
}

std::pair<int, int> TRTCCloudImpl::ScreenSize() {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // The selected capture rectangle sets the size when its area is positive. An unset or
        // inverted rectangle falls back to the world's screen size.
        const int width = m_captureRect.right - m_captureRect.left;
        const int height = m_captureRect.bottom - m_captureRect.top;
        if (width > 0 && height > 0) {
            return {width, height};
        }
    }
    return EngineWorld::Get().With([](WorldState &s) { return std::make_pair(s.screenWidth, s.screenHeight); });
}

void TRTCCloudImpl::CameraFrame(uint64_t frameIndex) {
    // Held for the whole frame, so camera frames are produced one at a time under the world's
    // camera-frame mutex.
    std::lock_guard<std::mutex> frameLock(EngineWorld::Get().CameraFrameMutex());
    if (EngineWorld::Get().With([](WorldState &s) { return s.localVideoStalled; })) {
        return; // a stalled camera: the preview is on, no frame comes
    }
    const auto size = CameraSize();
    RenderTarget target;
    ProcessHook hook;
    {
        std::lock_guard<std::mutex> lock(m_renderMutex);
        // Copied under m_renderMutex, so another thread can replace the callbacks while this frame
        // is built and delivered outside the lock.
        target = m_localRender;
        hook = m_processHook;
    }
    if (frameIndex == 0) {
        Emit([size](ITRTCCloudCallback &cb) {
            cb.onFirstVideoFrame("", TRTCVideoStreamTypeBig, size.first, size.second);
        });
    }
    // Per-thread buffers survive between frames, so a pump thread reuses them and reallocates only
    // when the picture size changes.
    thread_local std::vector<uint8_t> captured;
    thread_local std::vector<uint8_t> processed;
    captured.resize(TestPattern::FrameSize(TRTCVideoPixelFormat_RGBA32, size.first, size.second));
    TestPattern::Fill(TRTCVideoPixelFormat_RGBA32, size.first, size.second, frameIndex, kCameraSeed, captured.data());
    const uint8_t *picture = captured.data();
    // Processing needs both the enable flag from enableLocalVideoCustomProcess and a callback from
    // setLocalVideoCustomProcessCallback.
    if (hook.enabled && hook.callback != nullptr) {
        // dst is a copy of src with its own zeroed buffer of the same length. Whatever the hook
        // writes there is what gets delivered, even if it writes nothing.
        processed.assign(captured.size(), 0);
        TRTCVideoFrame src;
        src.videoFormat = TRTCVideoPixelFormat_RGBA32;
        src.bufferType = TRTCVideoBufferType_Buffer;
        src.data = reinterpret_cast<char *>(captured.data());
        src.length = static_cast<uint32_t>(captured.size());
        src.width = static_cast<uint32_t>(size.first);
        src.height = static_cast<uint32_t>(size.second);
        src.timestamp = NowMs();
        TRTCVideoFrame dst = src;
        dst.data = reinterpret_cast<char *>(processed.data());
        hook.callback->onProcessVideoFrame(&src, &dst);
        picture = processed.data();
    }
    // Local camera frames use an empty user id and always report the big stream.
    Deliver(target, "", TRTCVideoStreamTypeBig, picture, size.first, size.second);
}

void TRTCCloudImpl::ScreenFrame(uint64_t frameIndex, TRTCVideoStreamType streamType) {
    const auto size = ScreenSize();
    RenderTarget target;
    {
        std::lock_guard<std::mutex> lock(m_renderMutex);
        target = m_localRender;
    }
    if (frameIndex == 0) {
        Emit([size, streamType](ITRTCCloudCallback &cb) {
            cb.onFirstVideoFrame("", streamType, size.first, size.second);
        });
    }
    thread_local std::vector<uint8_t> captured;
    captured.resize(TestPattern::FrameSize(TRTCVideoPixelFormat_RGBA32, size.first, size.second));
    TestPattern::Fill(TRTCVideoPixelFormat_RGBA32, size.first, size.second, frameIndex, kScreenSeed, captured.data());
    // The stream type is fixed by startScreenCapture, so screen frames report whichever type
    // sharing was started with.
    Deliver(target, "", streamType, captured.data(), size.first, size.second);
}

void TRTCCloudImpl::RemoteFrame(const StreamKey &key, uint64_t frameIndex) {
    // Reads the size the remote user publishes on this stream's slot. An unknown user or a
    // non-positive size skips the frame entirely, including onFirstVideoFrame.
    const auto size = EngineWorld::Get().With([&](WorldState &s) {
        RemoteUserScript *user = s.FindUser(key.first);
        const int stream = PublishedStream(key.second);
        return user ? std::make_pair(user->width[stream], user->height[stream]) : std::make_pair(0, 0);
    });
    if (size.first <= 0 || size.second <= 0) {
        return;
    }
    RenderTarget target;
    {
        std::lock_guard<std::mutex> lock(m_renderMutex);
        // Remote render targets are looked up by user id alone, so one target serves every stream
        // type of that user. With no entry, the target keeps its default value.
        const auto it = m_remoteRenders.find(key.first);
        if (it != m_remoteRenders.end()) {
            target = it->second;
        }
    }
    const auto streamType = static_cast<TRTCVideoStreamType>(key.second);
    if (frameIndex == 0) {
        const std::string userId = key.first;
        Emit([userId, streamType, size](ITRTCCloudCallback &cb) {
            cb.onFirstVideoFrame(userId.c_str(), streamType, size.first, size.second);
        });
    }
    thread_local std::vector<uint8_t> decoded;
    decoded.resize(TestPattern::FrameSize(TRTCVideoPixelFormat_RGBA32, size.first, size.second));
    TestPattern::Fill(TRTCVideoPixelFormat_RGBA32, size.first, size.second, frameIndex,
                      StreamSeed(key.first, key.second), decoded.data());
    Deliver(target, key.first.c_str(), streamType, decoded.data(), size.first, size.second);
}

void TRTCCloudImpl::Deliver(const RenderTarget &target, const char *userId, TRTCVideoStreamType streamType,
                            const uint8_t *rgba, int width, int height) {
    // Only memory-buffer targets with a callback get frames. Any other target is dropped before
    // conversion and before counting.
    if (target.callback == nullptr || target.bufferType != TRTCVideoBufferType_Buffer) {
        return;
    }
    thread_local std::vector<uint8_t> out;
    const uint32_t size = TestPattern::FrameSize(target.format, width, height);
    if (size == 0) {
        return; // a format the engine cannot hand out in memory
    }
    out.resize(size);
    TestPattern::FromRgba(rgba, width, height, target.format, out.data());
    TRTCVideoFrame frame;
    frame.videoFormat = target.format;
    frame.bufferType = TRTCVideoBufferType_Buffer;
    frame.data = reinterpret_cast<char *>(out.data());
    frame.length = size;
    frame.width = static_cast<uint32_t>(width);
    frame.height = static_cast<uint32_t>(height);
    frame.timestamp = NowMs();
    // The frame data points into a per-thread buffer that the next frame delivered on this thread
    // overwrites.
    target.callback->onRenderVideoFrame(userId, streamType, &frame);
    const std::string id = OrEmpty(userId);
    // Counted only after the callback returns. The key is the user id, or the empty id for local
    // frames, paired with the stream type.
    EngineWorld::Get().With([&](WorldState &s) { ++s.deliveredFrames[{id, static_cast<int>(streamType)}]; });
}

void TRTCCloudImpl::RefreshRemotePumps() {
    // One refresh at a time: a refresh that read the state before another
    // thread's change must not apply its older view after that change's own.
    std::lock_guard<std::mutex> refresh(m_refreshMutex);
    std::set<StreamKey> wanted;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_inRoom) {
            EngineWorld::Get().With([&](WorldState &s) {
                for (const auto &view : m_views) {
                    const RemoteUserScript *user = s.FindUser(view.first);
                    // A view is wanted only while in the room, and only for a user the world knows
                    // who is not the local user and who publishes video on the slot that
                    // PublishedStream picks.
                    if (user != nullptr && user->id != m_userId && user->video[PublishedStream(view.second)]) {
                        wanted.insert(view);
                    }
                }
            });
        }
    }
    const int interval = FrameInterval();
    // m_stateMutex is released before m_pumpMutex is taken, so the two locks are never held
    // together here.
    std::lock_guard<std::mutex> lock(m_pumpMutex);
    for (auto it = m_remotePumps.begin(); it != m_remotePumps.end();) {
        if (wanted.count(it->first) == 0) {
            // Unwanted pumps are stopped and parked through Retire rather than destroyed on this
            // thread.
            Retire(std::move(it->second));
            it = m_remotePumps.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto &key : wanted) {
        // Pumps that already exist are left alone and keep the interval they were created with;
        // only new keys get the current FrameInterval.
        if (m_remotePumps.count(key) == 0) {
            m_remotePumps[key] =
                std::make_unique<VideoPump>(interval, [this, key](uint64_t n) { RemoteFrame(key, n); });
        }
    }
    ReapRetired();
}

void TRTCCloudImpl::Retire(std::unique_ptr<VideoPump> pump) {
    // A null pump is accepted and skipped. Every call of Retire here is made with m_pumpMutex
    // held, and that lock is what guards m_retired.
    if (pump) {
        pump->RequestStop();
        m_retired.push_back(std::move(pump));
    }
    ReapRetired();
}

void TRTCCloudImpl::ReapRetired() {
    // Only threads that have already ended are joined here; the rest wait for
    // a later call or the engine's end.
    m_retired.erase(std::remove_if(m_retired.begin(), m_retired.end(),
                                   [](const std::unique_ptr<VideoPump> &pump) { return pump->IsFinished(); }),
                    m_retired.end());
}
