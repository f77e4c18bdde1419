// The room logic's camera operations on the RTC side.
#include "YqRoomLogic.h"

#include "YqBeautyHelper.h"
#include "YqLiveRtc.h"

void YqRoomLogic::SwitchCameraModel(YqVideoResolutionMode mode) {
    std::lock_guard<std::mutex> lock(m_encoderMutex);
    // An unchanged mode returns at once, so the virtual background crop is not redone and nothing
    // reaches the RTC side.
    if (m_encParam.resolutionMode == static_cast<int>(mode)) {
        return;
    }
    YqBeautyHelper::getInstance()->ChangeVirtualBgCrop();
    m_encParam.resolutionMode = static_cast<int>(mode);
    IYqRtc *rtc = YqLiveRtc(m_pRtcInstance);
    // The new mode is already stored in m_encParam, so it is kept even without an RTC instance and
    // goes out with the next encoder push.
    if (rtc == nullptr) {
        return;
    }
    rtc->SetVideoEncoderParam(m_encParam);
    // Portrait asks the camera for 1080 by 1920, and any other mode asks for 1920 by 1080.
    const bool upright = mode == VIDEO_RESOLUTION_MODE_PORTRAIT;
    rtc->SetCameraCaptureParam(3, upright ? 1080 : 1920, upright ? 1920 : 1080);
}
