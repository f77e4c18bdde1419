// The engine's video calls: local preview, encoder settings, render and
// custom-process callbacks, remote views.
#include "TRTCCloudImpl.h"

#include "TRTCCloudHelpers.h"

namespace {

using callformat::Field;
using rtcstandin::OrEmpty;
using rtcstandin::Record;

} // namespace

// Handles the local preview and remote view calls. startLocalPreview creates the camera pump that
// drives CameraFrame, and stopLocalPreview retires it. Render callbacks and the custom-process
// hook are stored under m_renderMutex, where the frame functions copy them from, and encoder
// settings go to m_encParam under m_stateMutex. Remote views are (user, stream) pairs in m_views,
// and every change to them calls RefreshRemotePumps, which decides which remote pumps run. Several
// setters are only recorded and change nothing else.
void TRTCCloudImpl::startLocalPreview(TXView rendView) {
    Record("startLocalPreview", rendView);
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        if (m_cameraPump) {
            // A second start while a pump exists is a no-op and emits no second onCameraDidReady.
            return;
        }
        m_cameraPump = std::make_unique<VideoPump>(FrameInterval(), [this](uint64_t n) { CameraFrame(n); });
    }
    Emit([](ITRTCCloudCallback &cb) { cb.onCameraDidReady(); });
}

void TRTCCloudImpl::stopLocalPreview() {
    Record("stopLocalPreview");
    std::lock_guard<std::mutex> lock(m_pumpMutex);
    // With no preview running, Retire receives a null pump and skips it.
    Retire(std::move(m_cameraPump));
}

void TRTCCloudImpl::setLocalRenderParams(const TRTCRenderParams &params) {
    Record("setLocalRenderParams", Field("rotation", params.rotation), Field("fillMode", params.fillMode),
           Field("mirrorType", params.mirrorType));
}

void TRTCCloudImpl::setVideoEncoderMirror(bool mirror) {
    Record("setVideoEncoderMirror", mirror);
}

void TRTCCloudImpl::setVideoEncoderParam(const TRTCVideoEncParam &params) {
    Record("setVideoEncoderParam", Field("videoResolution", params.videoResolution), Field("resMode", params.resMode),
           Field("videoFps", params.videoFps), Field("videoBitrate", params.videoBitrate),
           Field("minVideoBitrate", params.minVideoBitrate), Field("enableAdjustRes", params.enableAdjustRes));
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // Read by CameraSize for non-manual capture and by StatisticsTick for the camera figures.
    m_encParam = params;
}

int TRTCCloudImpl::setLocalVideoRenderCallback(TRTCVideoPixelFormat pixelFormat, TRTCVideoBufferType bufferType,
                                               ITRTCVideoRenderCallback *callback) {
    Record("setLocalVideoRenderCallback", pixelFormat, bufferType, callback != nullptr);
    std::lock_guard<std::mutex> lock(m_renderMutex);
    // Stored as given. Deliver later drops frames for any non-buffer type and for any format that
    // FrameSize sizes as 0.
    m_localRender = {pixelFormat, bufferType, callback};
    return 0;
}

int TRTCCloudImpl::setRemoteVideoRenderCallback(const char *userId, TRTCVideoPixelFormat pixelFormat,
                                                TRTCVideoBufferType bufferType, ITRTCVideoRenderCallback *callback) {
    Record("setRemoteVideoRenderCallback", userId, pixelFormat, bufferType, callback != nullptr);
    if (userId == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_renderMutex);
    if (callback == nullptr) {
        // One target per user serves all of that user's streams, and passing a null callback
        // removes it.
        m_remoteRenders.erase(userId);
    } else {
        m_remoteRenders[userId] = {pixelFormat, bufferType, callback};
    }
    return 0;
}

int TRTCCloudImpl::enableLocalVideoCustomProcess(bool enable, TRTCVideoPixelFormat pixelFormat,
                                                 TRTCVideoBufferType bufferType) {
    Record("enableLocalVideoCustomProcess", enable, pixelFormat, bufferType);
    // Disabling accepts any format and buffer type.
    if (enable && (pixelFormat != TRTCVideoPixelFormat_RGBA32 || bufferType != TRTCVideoBufferType_Buffer)) {
        return -1; // the hook works on RGBA memory buffers only
    }
    std::lock_guard<std::mutex> lock(m_renderMutex);
    m_processHook.enabled = enable;
    m_processHook.format = pixelFormat;
    m_processHook.bufferType = bufferType;
    return 0;
}

void TRTCCloudImpl::setLocalVideoCustomProcessCallback(ITRTCVideoFrameCallback *callback) {
    Record("setLocalVideoCustomProcessCallback", callback != nullptr);
    std::lock_guard<std::mutex> lock(m_renderMutex);
    // Frames are processed only once both this callback and the enable flag are set, in either
    // order.
    m_processHook.callback = callback;
}

void TRTCCloudImpl::startRemoteView(const char *userId, TRTCVideoStreamType streamType, TXView rendView) {
    Record("startRemoteView", userId, streamType, rendView);
    if (userId == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Adding a pair already present changes nothing. A view stored before entering the room,
        // or before the user publishes, gets its pump on a later refresh.
        m_views.insert({userId, streamType});
    }
    RefreshRemotePumps();
}

void TRTCCloudImpl::stopRemoteView(const char *userId, TRTCVideoStreamType streamType) {
    Record("stopRemoteView", userId, streamType);
    if (userId == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Removing a pair that is not present still triggers a refresh, which changes nothing.
        m_views.erase({userId, streamType});
    }
    RefreshRemotePumps();
}

void TRTCCloudImpl::stopAllRemoteView() {
    Record("stopAllRemoteView");
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // With no views left, the refresh below retires every remote pump.
        m_views.clear();
    }
    RefreshRemotePumps();
}
