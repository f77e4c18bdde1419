#pragma once

#include "YqCommonDef.h"
#include "YqCoreExport.h"

#include <obs.hpp>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class YqObsHelperImpl;
class YqObsLogicImpl;

// The process-wide compositing-engine context: starts the engine, resets its
// audio and video from the application configuration, loads and checks the
// plug-ins, and shuts the engine down. The user-interface program drives the
// life cycle (StartupContext, InitContext, ..., ShutdownContext) from its
// own thread; all other compositing code reaches the engine through
// GetObsHelper.
class YQCORE_API YqObsLogic {
public:
    // Error bits of engine set-up and room entry, in message order.
    enum ObsLogicError {
        OBS_ERR_AUDIO_CONFIG = 0x1,
        OBS_ERR_VIDEO_RESET = 0x2,
        OBS_ERR_GET_SCREEN = 0x4,
        OBS_ERR_CAMERA_PLUGIN = 0x8,
        OBS_ERR_CREATE_CAMERA_SOURCE = 0x10,
        OBS_ERR_AUDIO_PLUGIN = 0x20,
        OBS_ERR_NO_AUDIO_DEVICE = 0x40,
        OBS_ERR_BOARD_COURSE_PLUGIN = 0x80,
        OBS_ERR_CREATE_CEF_SOURCE = 0x100,
        OBS_ERR_BOARD_SOURCE_SIGNAL = 0x200,
        OBS_ERR_ADD_DEFAULT_CAMERA = 0x400,
        OBS_ERR_ADD_BACKGROUND = 0x800,
        OBS_ERR_ADD_COLOR_FILTER = 0x1000,
        OBS_ERR_ADD_BEAUTY_FILTER = 0x2000,
        OBS_ERR_ADD_MIRROR_TURN = 0x4000,
        OBS_ERR_ADD_STREAM_FILTER = 0x8000,
        OBS_ERR_ADD_SUBSTREAM_FILTER = 0x10000,
        OBS_ERR_ADD_TESSEL_OVERLAY = 0x20000,
        // Not a bit: the private implementation (or its configuration) is missing.
        OBS_ERR_IMPL_NULL = -1
    };

    static YqObsLogic *GetInstance();
    static void Release();
    virtual ~YqObsLogic();

    YqObsLogic(const YqObsLogic &) = delete;
    YqObsLogic &operator=(const YqObsLogic &) = delete;

    void StartupContext();
    int InitContext();
    int InitVideoInfo();
    int ResetVideoInfo();
    void ShutdownContext();

    // Builds the room's scenes, transition, standing sources and filters;
    // the OR of the error bits of the steps (0: all built), -1 without
    // private implementation. LeaveRoom tears all of it down again.
    int EnterRoom();
    void LeaveRoom();
    OBSScene GetCurrentScene();
    std::string GetCurrentSceneName() const;
    OBSScene GetSceneByName(const std::string &sceneName);

    YqObsHelperImpl *GetObsHelper();
    bool GetPulginValid(YqCommonDef::_PLUGINS_TYPE type);
    std::vector<std::string> GetObsDeviceResolutionList(const OBSSource &source) const;
    std::string OBSLogicErrorCodeToMessage(int code) const;
    void SwitchVideoStreamPush(bool bMain, bool bPush);

    // Sends one user's overlay values (name, identity, head image, leave
    // state, mute) to the overlay filter of that user's camera source.
    void UpdateCameraWaterFilterSourceState(const std::string &userId, bool isLocalCamera, bool refreshName);
    // The room's desktop audio source: monitoring state and device choice.
    bool GetDesktopOutputState();
    void SetDesktopOutputState(bool monitorAndOutput);
    int GetDesktopDeviceCount();
    void UpdateDesktopAudioDeviceId();

    // The video reset record as it stands (graphics module after a fallback,
    // base size of the current room).
    const obs_video_info &GetVideoInfo() const { return m_videoInfo; }

protected:
    YqObsLogic();

private:
    void CheckPlugins();
    void ReportMissingPlugins();
    void FallBackEncoder();
    void ChangeLiveMode();

    // Refreshed by every GetInstance, from any thread.
    static std::atomic<YqObsLogic *> sm_pInstance;

    std::shared_ptr<YqObsLogicImpl> m_pImpl;
    obs_video_info m_videoInfo;
};
