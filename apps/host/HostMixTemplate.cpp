/*
 * Exercises the mix-stream template updates of the shared scene. RunHostMixTemplate attaches four
 * preview views and connects to the template-update answer signal. It then adds two remote cameras
 * and one colour image to the shared scene while switching layouts. It waits for at least two
 * answers and prints the request bodies the backend recorded. Before returning, it detaches the
 * views and clears the shared sources; the result tells whether two answers arrived in time.
 */
#include "HostMixTemplate.h"

#include "BackendServer.h"
#include "HostPreviewView.h"
#include "HostRoomEntry.h"
#include "HostStep.h"
#include "YqBusinessManager.h"
#include "YqNetworkManager.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqPreviewLogic.h"
#include "YqSceneManager.h"

#include <QObject>

#include <obs.hpp>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char *kTemplatePath = "/_qt_client/_live_client/v2/update_custom_template";
constexpr const char *kRemoteUsers[] = {"host-teacher-2", "host-teacher-3"};
constexpr const char *kMaterial = "RoomSharedImageSource";
constexpr int kAnswerWaitMs = 10000;

// One image's worth of shared material: a colour picture in the shared scene,
// classed as picture content carried as a video stream.
OBSSource AddSharedMaterial(const std::shared_ptr<YqSceneManager> &manager) {
    // The material is a colour source created through the OBS helper and placed in "shared_scene".
    // The scene item's private settings carry the mix-stream item type and the source type for
    // image material.
    YqObsHelperImpl *helper = YqObsLogic::GetInstance()->GetObsHelper();
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_int(settings, "color", 0xFF804020);
    obs_data_set_int(settings, "width", 1920);
    obs_data_set_int(settings, "height", 1080);
    OBSSource material = helper->CreateSource("color_source", kMaterial, OBSData(settings.Get()));
    OBSSceneItem item = helper->AddSourceToScene("shared_scene", kMaterial);
    // Without a scene item, the private settings are skipped, but the source still goes to the
    // scene manager and is returned.
    if (item) {
        OBSDataAutoRelease priv = obs_sceneitem_get_private_settings(item);
        obs_data_set_int(priv, "MixStreamItemType", YqCommonDef::GetMixStreamItemType(YqCommonDef::MATERIAL_IMAGE));
        obs_data_set_int(priv, "SourceType", YqCommonDef::MATERIAL_IMAGE);
    }
    manager->AddSharedSourceToScene(kMaterial);
    return material;
}

} // namespace

bool RunHostMixTemplate(yqbackend::BackendServer &server) {
    YqPreviewLogic *preview = YqPreviewLogic::GetInstance();
    const std::shared_ptr<YqSceneManager> manager = preview->GetSceneManager();
    if (!manager) {
        HostStep::Print("MixTemplate", "no scene manager");
        return false;
    }
    // The views live on this stack frame, so each one is detached before the function returns.
    HostPreviewView views[4];
    const YqCommonDef::_PREVIEW_OBJECT keys[4] = {YqCommonDef::PREVIEW_MAIN, YqCommonDef::PREVIEW_COURSE_PANNEL,
                                                  YqCommonDef::PREVIEW_STOP_SHARED_PANNEL, YqCommonDef::PREVIEW_LAYOUT};
    for (int i = 0; i < 4; ++i) {
        preview->Attach(&views[i], keys[i]);
    }
    HostStep::Print("MixTemplate", "views 0, 1, 5, 6 attached");

    // Answers arrive on this thread; each is printed with the body it answers.
    std::atomic<int> answers{0};
    // This local QObject is the connection's context, so the connection ends when it is destroyed
    // at return, before the answers counter it captures is destroyed.
    QObject context;
    QObject::connect(YqNetworkManager::GetInstance(), &YqNetworkManager::sigUpdateCustomTemplateV2, &context,
                     [&answers](int ret, const std::string &body, const std::string &, const std::string &sharedUserId,
                                int pip, int operateScene, int currentScene) {
                         HostStep::Print("MixTemplate", "answer " + std::to_string(ret) + " (shared user \"" +
                                                            sharedUserId + "\", pip " + std::to_string(pip) +
                                                            ", scene " + std::to_string(operateScene) + "/" +
                                                            std::to_string(currentScene) + ") for " + body);
                         ++answers;
                     });
    // The count taken before this step lets the print loop below skip requests recorded by earlier
    // steps.
    const size_t before = server.CountFor(kTemplatePath);

    for (const char *user : kRemoteUsers) {
        const int added = preview->AddCameraSourceToSharedScene(user, false); // this thread outlives the engine
        HostStep::Print("MixTemplate",
                        std::string("AddCameraSourceToSharedScene(") + user + ") = " + std::to_string(added));
    }
    // The camera additions, these two layout switches and the material addition are what the wait
    // below expects at least two template answers from.
    preview->SetSharedLayoutMode(YqCommonDef::TOP_STRIP_VIEW);
    const OBSSource material = AddSharedMaterial(manager);
    preview->SetSharedLayoutMode(YqCommonDef::PIP_VIEW);

    // Pumps events for up to 10 s until two answers are counted; any answer arriving later is not
    // waited for.
    const bool answered = HostRoomEntry::WaitFor([&] { return answers.load() >= 2; }, kAnswerWaitMs);
    const std::vector<yqbackend::BackendRequest> requests = server.RequestsFor(kTemplatePath);
    for (size_t i = before; i < requests.size(); ++i) {
        HostStep::Print("MixTemplate", "received " + requests[i].strBody);
    }
    // views[3] is the layout view and views[0] the main view, matching keys[3] and keys[0].
    HostStep::Print("MixTemplate", std::string("layout view: ") + std::to_string(views[3].CountOf("UpdateLayoutMode")) +
                                       " calls, main view: " + std::to_string(views[0].Calls().size()) + " calls");
    for (HostPreviewView &view : views) {
        preview->Detach(&view);
    }
    // The material leaves the scene with the room; the cameras go with ReleaseRoomData.
    manager->ClearSceneSharedSource(true);
    HostStep::Print("MixTemplate", answered ? "done" : "answers missing");
    return answered;
}
