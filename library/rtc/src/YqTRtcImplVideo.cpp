// Local preview, screen capture, remote views, encoder and mirror settings.
#include "YqTRtcImpl.h"

namespace {

// Level 0 gives 640x360, 1 gives 960x540 and 3 gives 1920x1080; level 2 and any other value give
// 1280x720.
TRTCVideoResolution ResolutionForLevel(int level) {
    switch (level) {
    case 0:
        return TRTCVideoResolution_640_360;
    case 1:
        return TRTCVideoResolution_960_540;
    case 3:
        return TRTCVideoResolution_1920_1080;
    default:
        return TRTCVideoResolution_1280_720;
    }
}

TRTCImageBuffer ToEngine(const RtcImageBuffer &image) {
    TRTCImageBuffer buffer;
    buffer.buffer = image.buffer;
    buffer.length = image.length;
    buffer.width = image.width;
    buffer.height = image.height;
    return buffer;
}

} // namespace

// The start and stop operations claim their flag before the engine call, so
// that two overlapping starts reach the engine once.
bool YqTRtcImpl::StartLocalPreview() {
    // Returns true when the preview was already running, with no engine call, and false when this
    // call started it; EnterRoom starts it this way too.
    if (m_previewStarted.exchange(true)) {
        return true;
    }
    m_cloud->startLocalPreview(nullptr);
    return false;
}

bool YqTRtcImpl::StopLocalPreview() {
    if (!m_previewStarted.exchange(false)) {
        return false;
    }
    m_cloud->stopLocalPreview();
    return true;
}

bool YqTRtcImpl::StartScreenCapture(void *view) {
    if (m_screenCaptureStarted.exchange(true)) {
        return true;
    }
    // The screen is captured on the sub stream, separate from the camera's main stream.
    m_cloud->startScreenCapture(view, TRTCVideoStreamTypeSub, nullptr);
    return false;
}

bool YqTRtcImpl::StopScreenCapture() {
    if (!m_screenCaptureStarted.exchange(false)) {
        return false;
    }
    m_cloud->stopScreenCapture();
    return true;
}

// Pause and resume only read the flag without changing it, so a paused capture still counts as
// started and StopScreenCapture still stops it.
bool YqTRtcImpl::PauseScreenCapture() {
    if (!m_screenCaptureStarted.load()) {
        return false;
    }
    m_cloud->pauseScreenCapture();
    return true;
}

bool YqTRtcImpl::ResumeScreenCapture() {
    if (!m_screenCaptureStarted.load()) {
        return false;
    }
    m_cloud->resumeScreenCapture();
    return true;
}

void YqTRtcImpl::StartRemoteView(const char *userId, int streamType, void *view) {
    if (userId != nullptr) {
        m_cloud->startRemoteView(userId, static_cast<TRTCVideoStreamType>(streamType), view);
    }
}

void YqTRtcImpl::StopRemoteView(const char *userId, int streamType) {
    if (userId != nullptr) {
        m_cloud->stopRemoteView(userId, static_cast<TRTCVideoStreamType>(streamType));
    }
}

int YqTRtcImpl::SetRemoteVideoRenderCallback(const char *userId, int pixelFormat, int bufferType) {
    // Returns -1 while no callback is registered or the user ID is null; otherwise it returns the
    // engine's result, and frames then arrive in this object's onRenderVideoFrame.
    if (m_callback.load() == nullptr || userId == nullptr) {
        return -1;
    }
    return m_cloud->setRemoteVideoRenderCallback(userId, static_cast<TRTCVideoPixelFormat>(pixelFormat),
                                                 static_cast<TRTCVideoBufferType>(bufferType), this);
}

// Sets rotation 0 and Fit fill mode on every call, mirrors both the local render and the encoded
// stream, and returns the previous mirror setting.
bool YqTRtcImpl::SetLocalMirror(bool on) {
    TRTCRenderParams params;
    params.rotation = 0;
    params.fillMode = TRTCVideoFillMode_Fit;
    params.mirrorType = on ? TRTCVideoMirrorType_Enable : TRTCVideoMirrorType_Disable;
    m_cloud->setLocalRenderParams(params);
    m_cloud->setVideoEncoderMirror(on);
    return m_mirror.exchange(on);
}

void YqTRtcImpl::SetVideoQuality(int bitrate, int fps, int level) {
    TRTCVideoEncParam params;
    params.videoResolution = ResolutionForLevel(level);
    // Always landscape, with minimum bitrate 0 and no adaptive resolution; fps and bitrate are
    // cast to unsigned, so -1 becomes 4294967295.
    params.resMode = TRTCVideoResolutionModeLandscape;
    params.videoFps = static_cast<uint32_t>(fps);
    params.videoBitrate = static_cast<uint32_t>(bitrate);
    params.minVideoBitrate = 0;
    params.enableAdjustRes = false;
    m_cloud->setVideoEncoderParam(params);
}

ITRTCScreenCaptureSourceList *YqTRtcImpl::GetScreenCaptureSources(RtcSize thumbnailSize, RtcSize iconSize) {
    TRTCSize thumb;
    thumb.width = thumbnailSize.width;
    thumb.height = thumbnailSize.height;
    TRTCSize icon;
    icon.width = iconSize.width;
    icon.height = iconSize.height;
    // The sizes are copied field by field into engine types, and the engine's list pointer is
    // returned as it is.
    return m_cloud->getScreenCaptureSources(thumb, icon);
}

void YqTRtcImpl::SetVideoEncoderParam(const RtcVideoEncoderParam &param) {
    TRTCVideoEncParam params;
    // The enum values are cast straight through as integers, unlike SetVideoQuality, which maps a
    // level through ResolutionForLevel.
    params.videoResolution = static_cast<TRTCVideoResolution>(param.resolution);
    params.resMode = static_cast<TRTCVideoResolutionMode>(param.resolutionMode);
    params.videoFps = static_cast<uint32_t>(param.fps);
    params.videoBitrate = static_cast<uint32_t>(param.bitrate);
    params.minVideoBitrate = static_cast<uint32_t>(param.minBitrate);
    params.enableAdjustRes = param.enableAdjustRes;
    m_cloud->setVideoEncoderParam(params);
}

void YqTRtcImpl::SelectScreenCaptureTarget(const RtcScreenCaptureSourceInfo &source, const RtcRect &rect,
                                           const RtcScreenCaptureProperty &property) {
    TRTCScreenCaptureSourceInfo info;
    info.type = static_cast<TRTCScreenCaptureSourceType>(source.type);
    info.sourceId = source.sourceId;
    // A null source name becomes an empty string, and the other fields are copied as they are.
    info.sourceName = source.sourceName != nullptr ? source.sourceName : "";
    info.thumbBGRA = ToEngine(source.thumbBGRA);
    info.iconBGRA = ToEngine(source.iconBGRA);
    info.isMinimizeWindow = source.isMinimizeWindow;
    info.isMainScreen = source.isMainScreen;
    TRTCRect captureRect;
    captureRect.left = rect.left;
    captureRect.top = rect.top;
    captureRect.right = rect.right;
    captureRect.bottom = rect.bottom;
    TRTCScreenCaptureProperty captureProperty;
    captureProperty.enableCaptureMouse = property.enableCaptureMouse;
    captureProperty.enableHighLight = property.enableHighLight;
    captureProperty.enableHighPerformance = property.enableHighPerformance;
    captureProperty.highLightColor = property.highLightColor;
    captureProperty.highLightWidth = property.highLightWidth;
    captureProperty.enableCaptureChildWindow = property.enableCaptureChildWindow;
    m_cloud->selectScreenCaptureTarget(info, captureRect, captureProperty);
}

bool YqTRtcImpl::EnableLocalVideoProcess(bool /*enable*/) {
    // Enables RGBA32 custom processing and routes local frames to this object's
    // onProcessVideoFrame; every call takes the same path and returns true.
    m_cloud->enableLocalVideoCustomProcess(true, TRTCVideoPixelFormat_RGBA32, TRTCVideoBufferType_Buffer);
    m_cloud->setLocalVideoCustomProcessCallback(this);
    return true;
}
