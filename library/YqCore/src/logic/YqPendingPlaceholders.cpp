// Least forms of operations whose full versions belong to the preview logic
// and the permission logic: they only log until those land. Drop this file
// (and the marked declarations) when they do.
#include "YqLogDef.h"
#include "YqPreviewLogic.h"
#include "YqRoomLogic.h"

void YqRoomLogic::CameraOpenAccess() {
    YQ_LOG_INFO("<<< [Permission] CameraOpenAccess");
}

void YqRoomLogic::MicOpenAccess() {
    YQ_LOG_INFO("<<< [Permission] MicOpenAccess");
}
