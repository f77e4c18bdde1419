// Portrait camera items: kept for the beauty helper's background crop until
// the preview logic's camera-item work lands with its own definition.
#include "YqPreviewLogic.h"

#include "Cache.h"
#include "YqLiveRoomCache.h"

bool YqPreviewLogic::AllCameraAsPortraitInPortraitAlive() {
    Cache *cache = Cache::GetInstance();
    if (cache->GetInt("YqRoomConfigCache.nAliveMode") != 1 || !cache->GetBool("YqDeviceInfoCache.bPortraitMode")) {
        return false;
    }
    const bool singleInStack = YqLiveRoomCache::GetInstance()->GetOnStageUserCount() <= 1 &&
                               GetSharedLayoutMode() == YqCommonDef::PORTRAIT_STACK_VIEW;
    return !singleInStack;
}
