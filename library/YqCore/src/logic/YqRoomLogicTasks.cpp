// Bodies the room logic hands to the business queues for its page: the own
// voice switch on the camera overlay.
#include "YqRoomLogic.h"

#include "IYqRoom.h"
#include "YqBusinessManager.h"
#include "YqLogDef.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqTesselSet.h"
#include "YqTextLookup.h"

#include <obs.h>

namespace {

// Mutes or unmutes the own voice shown by the camera overlay; without the
// room's camera source or its overlay nothing happens.
void VoiceMuteTask(bool mute) {
    YqObsLogic *obs = obs_initialized() ? YqObsLogic::GetInstance() : nullptr;
    IYqObsHelper *helper = obs != nullptr ? obs->GetObsHelper() : nullptr;
    if (helper == nullptr) {
        return;
    }
    OBSSource filter = helper->GetFitlerFromSource("tessel_overlay", "RoomSharedCameraSource");
    if (filter == nullptr) {
        YQ_LOG_INFO("<<< [直播间业务] no camera overlay for the voice switch");
        return;
    }
    YqTesselSet overlay(filter);
    overlay.MuteVolume(mute);
}

} // namespace

void YqRoomLogic::SetUserVoiceMute(bool mute) {
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        manager->AddOBSExecuteTask([mute] { VoiceMuteTask(mute); }, "", YqCommonDef::TASK_EXEC_ALWAYS);
    }
    IYqRoom *view = m_pRoomView;
    if (!mute && GetPermission().eMic == 3 && view != nullptr && GetRoomState() == ENTER_STATE_ENTERED) {
        view->ShowToast(TOAST_TYPE_INFO, YqTextLookup::GetInstance()->Str("YqToast.MicrophoneClose"), true);
    }
}
