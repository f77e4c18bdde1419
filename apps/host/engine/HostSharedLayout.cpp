/*
 * Builds the shared scene inside an entered room and prints the geometry the engine holds for its
 * items, twice. The first listing comes after the scene manager has placed the own camera and two
 * remote cameras. The second comes after a colour source is added to "shared_scene", the layout
 * mode is set to the top strip and that source is handed to the manager. PrintItems reads each
 * name's item from "shared_scene", and MakeRemoteCamera creates the remote stream sources the
 * manager places. The room is entered first and left at the end.
 */
#include "HostSharedLayout.h"

#include "Cache.h"
#include "HostStep.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqPreviewLogic.h"
#include "YqSceneManager.h"

#include <obs.hpp>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Each entry is used as the remote user's id, as its stream source's name and as the item name the
// listings look up.
constexpr const char *kRemoteUsers[] = {"host-teacher-2", "host-teacher-3"};
constexpr const char *kMaterial = "RoomSharedImageSource";

// A missing scene or a name with no item prints a "no item" line instead, so every name gets one
// line. Position and bounds are floats cut to whole numbers for printing.
void PrintItems(const char *layout, const std::vector<std::string> &names) {
    OBSScene scene = YqObsLogic::GetInstance()->GetSceneByName("shared_scene");
    for (const std::string &name : names) {
        obs_sceneitem_t *item = scene ? obs_scene_find_source(scene, name.c_str()) : nullptr;
        if (item == nullptr) {
            HostStep::Print("SharedLayout", std::string(layout) + " " + name + " no item");
            continue;
        }
        vec2 pos;
        vec2 bounds;
        obs_sceneitem_crop crop;
        obs_sceneitem_get_pos(item, &pos);
        obs_sceneitem_get_bounds(item, &bounds);
        obs_sceneitem_get_crop(item, &crop);
        std::printf("[step] SharedLayout: %s %s pos (%d, %d) bounds %dx%d crop l%d t%d r%d b%d\n", layout, name.c_str(),
                    int(pos.x), int(pos.y), int(bounds.x), int(bounds.y), crop.left, crop.top, crop.right, crop.bottom);
    }
}

// A remote camera's stream source with the frame size its frames report.
OBSSource MakeRemoteCamera(YqObsHelperImpl *helper, const std::string &user) {
    // The source is created with empty settings. The frame size is then written into the settings
    // object the source returns. A failed creation returns the empty source as it is.
    OBSSource source = helper->CreateSource("yqrtc_stream_source", user, OBSData());
    if (source) {
        OBSDataAutoRelease settings = obs_source_get_settings(source);
        obs_data_set_int(settings, "nSrcWidth", 1280);
        obs_data_set_int(settings, "nSrcHeight", 720);
    }
    return source;
}

} // namespace

void RunHostSharedLayout() {
    YqObsLogic *logic = YqObsLogic::GetInstance();
    YqObsHelperImpl *helper = logic->GetObsHelper();
    // Nothing is laid out without a helper or with a negative EnterRoom result. The room is then
    // not left either, since it was never entered.
    if (helper == nullptr || logic->EnterRoom() < 0) {
        HostStep::Print("SharedLayout", "no engine");
        return;
    }
    YqPreviewLogic *preview = YqPreviewLogic::GetInstance();
    preview->InitLogic();
    const std::shared_ptr<YqSceneManager> manager = preview->GetSceneManager();
    const std::string self = Cache::GetInstance()->GetString("YqRoomConfigCache.strUserId");
    // With no user id in the cache, the own camera is added under "host-teacher-1". The own camera
    // is passed true here, the remote cameras false.
    manager->AddCameraSourceToScene(self.empty() ? "host-teacher-1" : self, true);
    // The own camera's item is looked up under the shared camera source name, not under the user
    // id.
    std::vector<std::string> names = {"RoomSharedCameraSource"};
    // Holding the sources here keeps them alive until the function returns, which is after
    // LeaveRoom.
    std::vector<OBSSource> cameras; // held while the room is shown
    for (const char *user : kRemoteUsers) {
        cameras.push_back(MakeRemoteCamera(helper, user));
        manager->AddCameraSourceToScene(user, false);
        names.emplace_back(user);
    }
    PrintItems("grid", names);

    // These settings are released when the function returns. The OBSData passed to CreateSource
    // only wraps the same object.
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_int(settings, "color", 0xFF804020);
    obs_data_set_int(settings, "width", 1920);
    obs_data_set_int(settings, "height", 1080);
    OBSSource material = helper->CreateSource("color_source", kMaterial, OBSData(settings.Get()));
    OBSSceneItem item = helper->AddSourceToScene("shared_scene", kMaterial);
    // The bounds type is set on the item the helper returned, before the manager lays out the
    // strip.
    helper->SetSceneItemBoundsType(item, OBS_BOUNDS_SCALE_INNER);
    manager->SetSharedLayoutMode(YqCommonDef::TOP_STRIP_VIEW);
    manager->AddSharedSourceToScene(kMaterial);
    // The second listing repeats the three cameras and adds the colour source under its own name.
    names.emplace_back(kMaterial);
    PrintItems("strip2", names);
    logic->LeaveRoom();
}
