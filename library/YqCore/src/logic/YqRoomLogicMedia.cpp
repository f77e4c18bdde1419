// The room logic's camera operations on the RTC side.
#include "YqLogDef.h"
#include "YqRoomLogic.h"

void YqRoomLogic::SwitchCameraModel(YqVideoResolutionMode mode) {
    const int value = mode == VIDEO_RESOLUTION_MODE_PORTRAIT ? 1 : 0;
    std::lock_guard<std::mutex> lock(m_encoderMutex);
    if (m_videoEncoderParam.resolutionMode == static_cast<int>(mode)) {
        return;
    }
    // The virtual background follows the orientation once the beauty helper runs.
    m_videoEncoderParam.resolutionMode = static_cast<int>(mode);
    IYqRtc *rtc = m_pRtcInstance.load();
    if (rtc == nullptr) {
        return;
    }
    rtc->SetVideoEncoderParam(m_videoEncoderParam);
    if (value == 1) {
        rtc->SetCameraCaptureParam(3, 1080, 1920);
    } else {
        rtc->SetCameraCaptureParam(3, 1920, 1080);
    }
}
