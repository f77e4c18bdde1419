// Least forms of operations whose full versions belong to the preview logic
// and the permission logic: they only log until those land. Drop this file
// (and the marked declarations) when they do.
#include "YqLogDef.h"
#include "YqPreviewLogic.h"
#include "YqRoomLogic.h"

YqCommonDef::_LAYOUT_MODE YqPreviewLogic::GetLayoutMode() {
    const YqCommonDef::_LAYOUT_MODE mode = GetSharedLayoutMode();
    YQ_LOG_INFO("<<< [Preview] GetLayoutMode = %d", static_cast<int>(mode));
    return mode;
}

void YqPreviewLogic::UpdateCustomMixStreamTemplate(YqBackendModel::_MixStreamSceneType operatingScene) {
    YQ_LOG_INFO("<<< [Preview] UpdateCustomMixStreamTemplate scene = %d", static_cast<int>(operatingScene));
}

void YqRoomLogic::CameraOpenAccess() {
    YQ_LOG_INFO("<<< [Permission] CameraOpenAccess");
}

void YqRoomLogic::MicOpenAccess() {
    YQ_LOG_INFO("<<< [Permission] MicOpenAccess");
}
