/*
 * Drives the preview logic through three sharing steps against the local backend and judges each
 * from OBS state or from the templates the backend receives. ShowBackground serves a PNG route and
 * answers the background request with its address. It then polls until the image source's file
 * setting equals the downloaded copy's path, with the image item visible and the colour item
 * hidden. ShareImage and StopShare each count the template posts before acting and read the
 * operating scene of the next one.
 */
#include "HostShare.h"

#include "BackendServer.h"
#include "HostRoomEntry.h"
#include "HostStep.h"
#include "YqAssetRoutes.h"
#include "YqBusinessManager.h"
#include "YqObsLogic.h"
#include "YqPreviewLogic.h"
#include "YqRemoteImage.h"
#include "YqSceneManager.h"

#include <json11.hpp>

#include <obs.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>

namespace {

constexpr const char *kTemplatePath = "/_qt_client/_live_client/v2/update_custom_template";
constexpr const char *kBackgroundPath = "/_assets/host_background.png";

// Looks in the scene named shared_scene. The result is false when that scene or the item is
// missing, or when the item is hidden.
bool ItemShown(const char *sourceName) {
    OBSScene scene = YqObsLogic::GetInstance()->GetSceneByName("shared_scene");
    obs_sceneitem_t *item = scene ? obs_scene_find_source(scene, sourceName) : nullptr;
    return item != nullptr && obs_sceneitem_visible(item);
}

// Read on the OBS queue, which changes the room's source settings: read
// from here, a setting could be freed while it is copied.
std::string SettingText(const char *sourceName, const char *key) {
    // The promise is held by a shared pointer because the task copied into the queue may run after
    // this function has timed out and returned. Its set_value then reaches a promise nobody waits
    // on, rather than a destroyed one.
    auto text = std::make_shared<std::promise<std::string>>();
    std::future<std::string> answer = text->get_future();
    YqBusinessManager::GetInstance()->AddOBSExecuteTask(
        [text, name = std::string(sourceName), key = std::string(key)] {
            OBSSourceAutoRelease source = obs_get_source_by_name(name.c_str());
            OBSDataAutoRelease settings = source ? obs_source_get_settings(source) : nullptr;
            text->set_value(settings ? obs_data_get_string(settings, key.c_str()) : "");
        },
        "HostShare::SettingText", YqCommonDef::TASK_EXEC_ALWAYS);
    // A timeout yields the empty string, the same answer as a missing source or setting, so
    // callers treat all three alike.
    if (answer.wait_for(std::chrono::milliseconds(HostShare::kWaitMs)) != std::future_status::ready) {
        return "";
    }
    // get throws future_error when the task was destroyed without setting a value.
    try {
        return answer.get();
    } catch (const std::future_error &) {
        return ""; // the queue ended without running it
    }
}

} // namespace

HostShare::HostShare(yqbackend::BackendServer &server) : m_server(server) {}

bool HostShare::Run() {
    YqPreviewLogic *preview = YqPreviewLogic::GetInstance();
    // InitLogic runs only when no scene manager exists yet, so an already built preview is not set
    // up again. ConnectSignals runs on every call.
    if (preview->GetSceneManager() == nullptr) {
        preview->InitLogic();
    }
    preview->ConnectSignals();
    const bool background = ShowBackground();
    const bool shared = ShareImage();
    // Stopping is tried only after a successful share; otherwise it counts as failed without being
    // attempted.
    const bool stopped = shared && StopShare();
    return background && shared && stopped;
}

int HostShare::NextTemplateScene(size_t before) {
    // Waits until the count exceeds before and then reads index before, the first new request. For
    // example, with 2 earlier posts it reads the third, at index 2. A body that fails to parse
    // gives a null Json whose int_value is 0, which matches no expected scene.
    if (!HostRoomEntry::WaitFor([&] { return m_server.CountFor(kTemplatePath) > before; }, kWaitMs)) {
        return -1;
    }
    std::string error;
    const json11::Json body = json11::Json::parse(m_server.RequestsFor(kTemplatePath)[before].strBody, error);
    return body["operating_scene"].int_value();
}

bool HostShare::ShowBackground() {
    yqbackend::AddPngRoute(m_server, kBackgroundPath, 64, 36, 40, 160, 90);
    const std::string url = "https://" + m_server.HttpsHost("assets.yq.localhost") + kBackgroundPath;
    yqbackend::AnswerBackground(m_server, 2, url, 1, "16711680");
    YqPreviewLogic::GetInstance()->UpdateBackgroundSource();
    const std::string copy = YqRemoteImage::CachePath(url);
    // All three conditions must hold at once, so a file setting that has changed while the colour
    // item is still visible keeps the poll going.
    const bool shown = HostRoomEntry::WaitFor(
        [&] {
            return SettingText("RoomBackgroudImageSource", "file") == copy && ItemShown("RoomBackgroudImageSource") &&
                   !ItemShown("RoomBackgroudColorSource");
        },
        kWaitMs);
    HostStep::Print("Share", shown ? "background image shown from its downloaded copy" : "background image not shown");
    return shown;
}

bool HostShare::ShareImage() {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "yq-host-share";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string path = (folder / "shared.png").string();
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the share reads it.
    std::ofstream(path, std::ios::binary) << yqbackend::SolidPng(320, 180, 230, 200, 20);

    YqCommonDef::tagSharedFileInfo info;
    info.nMaterialType = YqCommonDef::MATERIAL_IMAGE;
    info.file_name = "shared.png";
    info.fileUrl = path;
    // Counted before the share is added, so the template post it triggers counts as new.
    const size_t before = m_server.CountFor(kTemplatePath);
    YqPreviewLogic::GetInstance()->AddLocalRoomSharedSource(info);
    const YqCommonDef::_ROOM_SHARED_CACHE state = YqPreviewLogic::GetInstance()->GetRoomSharedState();
    const int scene = NextTemplateScene(before);
    // A successful share needs shared state 1, image type and template scene 8.
    const bool ok = state.sharedState == 1 && state.sharedType == YqCommonDef::MATERIAL_IMAGE && scene == 8;
    HostStep::Print("Share", "image shared, state " + std::to_string(state.sharedState) + ", type " +
                                 std::to_string(state.sharedType) + ", template scene " + std::to_string(scene));
    return ok;
}

bool HostShare::StopShare() {
    const size_t before = m_server.CountFor(kTemplatePath);
    YqPreviewLogic::GetInstance()->StopLocalRoomShared(false, true);
    const int state = YqPreviewLogic::GetInstance()->GetRoomSharedState().sharedState;
    const int scene = NextTemplateScene(before);
    HostStep::Print("Share", "stopped, state " + std::to_string(state) + ", template scene " + std::to_string(scene));
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() / "yq-host-share", ec);
    // Stopping must leave shared state 0 and send template scene 3. The temporary folder is
    // removed either way.
    return state == 0 && scene == 3;
}
