// The engine's screen sharing: sources, target, start and stop, pausing by
// the caller or by the system.
#include "TRTCCloudImpl.h"

#include "ScreenCaptureSourceListImpl.h"
#include "TRTCCloudHelpers.h"

#include <string>

namespace {

using callformat::Field;
using rtcstandin::Record;

} // namespace

// Handles screen sharing as a three-state machine (Stopped, Running, Paused) held in m_screenState
// under m_stateMutex. m_screenPump, guarded by m_pumpMutex, drives ScreenFrame. Each call first
// checks and changes the state, then touches the pump under a separate lock, then emits its
// callback, so a call made from the wrong state returns with no callback. Caller pauses and
// resumes report reason 0, system ones report the reason they are given, and either kind of resume
// ends either kind of pause. getScreenCaptureSources returns a new list object on each call, and
// selectScreenCaptureTarget keeps only the capture rectangle, which ScreenSize uses.
ITRTCScreenCaptureSourceList *TRTCCloudImpl::getScreenCaptureSources(const TRTCSize &thumbnailSize,
                                                                     const TRTCSize &iconSize) {
    Record("getScreenCaptureSources",
           Field("thumbnail", std::to_string(thumbnailSize.width) + "x" + std::to_string(thumbnailSize.height)),
           Field("icon", std::to_string(iconSize.width) + "x" + std::to_string(iconSize.height)));
    return new ScreenCaptureSourceListImpl(thumbnailSize, iconSize);
}

void TRTCCloudImpl::selectScreenCaptureTarget(const TRTCScreenCaptureSourceInfo &source, const TRTCRect &captureRect,
                                              const TRTCScreenCaptureProperty &property) {
    Record("selectScreenCaptureTarget", Field("type", source.type), Field("sourceId", source.sourceId),
           Field("sourceName", source.sourceName),
           Field("thumb", std::to_string(source.thumbBGRA.width) + "x" + std::to_string(source.thumbBGRA.height) + "/" +
                              std::to_string(source.thumbBGRA.length)),
           Field("icon", std::to_string(source.iconBGRA.width) + "x" + std::to_string(source.iconBGRA.height) + "/" +
                             std::to_string(source.iconBGRA.length)),
           Field("isMinimizeWindow", source.isMinimizeWindow), Field("isMainScreen", source.isMainScreen),
           Field("rect", std::to_string(captureRect.left) + "," + std::to_string(captureRect.top) + "," +
                             std::to_string(captureRect.right) + "," + std::to_string(captureRect.bottom)),
           Field("captureMouse", property.enableCaptureMouse), Field("highLight", property.enableHighLight),
           Field("highPerformance", property.enableHighPerformance), Field("highLightColor", property.highLightColor),
           Field("highLightWidth", property.highLightWidth),
           Field("captureChildWindow", property.enableCaptureChildWindow));
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // Only the rectangle affects frames; the source and property are recorded only. An empty
    // rectangle leaves ScreenSize on the world's screen size.
    m_captureRect = captureRect;
}

void TRTCCloudImpl::startScreenCapture(TXView rendView, TRTCVideoStreamType streamType, TRTCVideoEncParam *encParam) {
    Record("startScreenCapture", rendView, streamType, encParam != nullptr);
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Starting while running or paused is a no-op with no callback.
        if (m_screenState != ScreenState::Stopped) {
            return;
        }
        m_screenState = ScreenState::Running;
    }
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        // FrameInterval is read with m_pumpMutex held. The pump keeps the chosen stream type for
        // its whole life.
        m_screenPump = std::make_unique<VideoPump>(FrameInterval(),
                                                   [this, streamType](uint64_t n) { ScreenFrame(n, streamType); });
    }
    Emit([](ITRTCCloudCallback &cb) { cb.onScreenCaptureStarted(); });
}

void TRTCCloudImpl::stopScreenCapture() {
    Record("stopScreenCapture");
    // A stop by the caller reports reason 0.
    EndScreenCapture(0);
}

void TRTCCloudImpl::EndScreenCapture(int reason) {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Stopping twice emits only one onScreenCaptureStopped.
        if (m_screenState == ScreenState::Stopped) {
            return;
        }
        m_screenState = ScreenState::Stopped;
    }
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        // Retire moves the pump out, leaving m_screenPump null, and asks it to stop without
        // waiting for its thread.
        Retire(std::move(m_screenPump));
    }
    Emit([reason](ITRTCCloudCallback &cb) { cb.onScreenCaptureStopped(reason); });
}

void TRTCCloudImpl::pauseScreenCapture() {
    Record("pauseScreenCapture");
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Only running capture can pause, so pausing twice emits one callback.
        if (m_screenState != ScreenState::Running) {
            return;
        }
        m_screenState = ScreenState::Paused;
    }
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        if (m_screenPump) {
            // The pump is kept and only marked paused, so resume continues with the same pump.
            m_screenPump->SetPaused(true);
        }
    }
    Emit([](ITRTCCloudCallback &cb) { cb.onScreenCapturePaused(0); });
}

void TRTCCloudImpl::resumeScreenCapture() {
    Record("resumeScreenCapture");
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Only paused capture can resume.
        if (m_screenState != ScreenState::Paused) {
            return;
        }
        m_screenState = ScreenState::Running;
    }
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        if (m_screenPump) {
            m_screenPump->SetPaused(false);
        }
    }
    Emit([](ITRTCCloudCallback &cb) { cb.onScreenCaptureResumed(0); });
}

void TRTCCloudImpl::SystemPauseScreenCapture(int reason) {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Same rule as the caller's pause, so a system pause is ignored while capture is already
        // paused.
        if (m_screenState != ScreenState::Running) {
            return;
        }
        m_screenState = ScreenState::Paused;
    }
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        if (m_screenPump) {
            m_screenPump->SetPaused(true);
        }
    }
    Emit([reason](ITRTCCloudCallback &cb) { cb.onScreenCapturePaused(reason); });
}

void TRTCCloudImpl::SystemResumeScreenCapture(int reason) {
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // A system resume also ends a pause the caller made, because both share m_screenState.
        if (m_screenState != ScreenState::Paused) {
            return;
        }
        m_screenState = ScreenState::Running;
    }
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        if (m_screenPump) {
            m_screenPump->SetPaused(false);
        }
    }
    Emit([reason](ITRTCCloudCallback &cb) { cb.onScreenCaptureResumed(reason); });
}
