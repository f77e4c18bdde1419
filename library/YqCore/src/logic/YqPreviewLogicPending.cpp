// Entry points of the preview logic that the RTC router calls. Their full
// forms come with the layout and sharing work of the preview logic; until
// then each only records the call.
#include "YqPreviewLogic.h"

#include "YqLogDef.h"

void YqPreviewLogic::UpdateScenesLayout() {
    YQ_LOG_INFO("<<< [Shared] [Preview] UpdateScenesLayout requested");
}

void YqPreviewLogic::StopLocalRoomShared(bool bStopRtc, bool bNotify) {
    YQ_LOG_INFO("<<< [Shared] [Preview] StopLocalRoomShared requested, stopRtc = %d, notify = %d", bStopRtc ? 1 : 0,
                bNotify ? 1 : 0);
}

void YqPreviewLogic::ShowInfoMsgBox() {
    YQ_LOG_INFO("<<< [Shared] [Preview] ShowInfoMsgBox requested");
}
