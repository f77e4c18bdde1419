#pragma once

#include "IYqScenePreview.h"
#include "YqCoreExport.h"
#include "YqSingleton.h"

#include <string>

// The preview and compositing logic of the shared scene. Created when the
// library loads; its constructor starts nothing and touches no file.
class YQCORE_API YqPreviewLogic : public YqSingleton<YqPreviewLogic>, public IYqScenePreview {
    friend class YqSingleton<YqPreviewLogic>;

public:
    // Puts a camera (the own one as "RoomSharedCameraSource", another user's
    // under the user id) with its overlay filter into the shared scene:
    // 0 done, 2 already there, -1 missing user id or engine.
    int AddCameraSourceToSharedScene(const std::string &strUserId, bool isLocalCamera) override;
    // The room background as an image: 0 done, 4 image plug-in unusable.
    int UpdateRoomBgImageSource(const std::string &image, bool visible) override;
    // The room background as a colour (0xRRGGBB; 0 means the default colour).
    void UpdateRoomBgColorSource(long long colour, bool visible) override;

    static YqPreviewLogic *sm_pInstance;

protected:
    YqPreviewLogic();
    ~YqPreviewLogic() override;
};
