#pragma once

#include "YqCoreExport.h"

#include <string>

// What building the room's scenes asks of the preview logic: the own camera
// and the room background in the shared scene. Room entry reaches the
// preview logic through this alone.
class YQCORE_API IYqScenePreview {
public:
    virtual ~IYqScenePreview() = default;
    // 0 done, 2 already there, -1 missing user id or engine.
    virtual int AddCameraSourceToSharedScene(const std::string &strUserId, bool isLocalCamera) = 0;
    // 0 done, 4 image plug-in unusable.
    virtual int UpdateRoomBgImageSource(const std::string &image, bool visible) = 0;
    // 0xRRGGBB; 0 means the default colour.
    virtual void UpdateRoomBgColorSource(long long colour, bool visible) = 0;

    // The preview logic of the library.
    static IYqScenePreview *Get();
};
