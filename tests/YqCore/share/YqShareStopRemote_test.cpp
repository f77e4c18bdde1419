// Ending shares, another teacher's stream share shown through the RTC
// sub-stream, the kick hand-over and user ids that name fixed sources.
#include "ShareTestSupport.h"

#include "SanitizerSlowdown.h"
#include "YqConfig.h"

namespace {

using sharetest::ShareTest;
using yqbackend::BackendResponse;

// Registers the shared engine environment for this binary; gtest owns it and sets it up before
// these tests.
const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new sharetest::ShareEngine());

constexpr const char *kTemplatePath = "_live_client/v2/update_custom_template";
// The restore step fetches this template; RemoteShare answers it with another teacher's share.
constexpr const char *kCurrentTemplatePath = "_live_client/v2/get_current_custom_template";
constexpr const char *kSubStream = "RoomSharedSubStreamSource";

class ShareStopRemote : public ShareTest {
public:
    // Public: the case table's steps reach them through a reference.
    YqCommonDef::tagSharedFileInfo Image() {
        YqCommonDef::tagSharedFileInfo info;
        info.nMaterialType = 7;
        info.file_name = "pic.png";
        // Writes a fresh PNG on every call, overwriting "pic.png"; the other fields keep their
        // defaults.
        info.fileUrl = WritePng("pic.png", 200, 10, 10);
        return info;
    }
    static YqCommonDef::tagSharedFileInfo Board() {
        YqCommonDef::tagSharedFileInfo info;
        // Only the material type is set; no name or path is needed for the board.
        info.nMaterialType = 4;
        return info;
    }
    static YqCommonDef::tagCaptureInfo Screen() {
        YqCommonDef::tagCaptureInfo capture;
        capture.fileType = 13;
        // Window 42 named "Slides" with fileType 13: the values CaptureRecordFollowsTheShare reads
        // back from the record and the "Capture" section.
        capture.nScreenId = 1;
        capture.nWindowId = 42;
        capture.strWindowName = "Slides";
        capture.strOwnerName = "viewer";
        capture.strWindowId = "0x42";
        return capture;
    }

protected:
    // Operating scenes of the templates sent after the given count.
    std::vector<int> TemplateScenesAfter(size_t before) {
        // Pending posts are awaited so every template the action sent is in the list.
        SettleTemplates();
        std::vector<int> scenes;
        const auto requests = m_server.RequestsFor(Gateway(kTemplatePath));
        // Starts at the count taken before the action, so earlier templates are skipped and the
        // order of posting is kept; a stop that posts one template with scene 3 gives {3}.
        for (size_t i = before; i < requests.size(); ++i) {
            std::string err;
            scenes.push_back(json11::Json::parse(requests[i].strBody, err)["operating_scene"].int_value());
        }
        return scenes;
    }

    // The backend's current template names another teacher's share; the
    // restore that follows a template-change message shows it.
    void RemoteShare(const std::string &userId, int scene) {
        // The same scene number goes into both the operating and the mix scene; layout_type 2 and
        // pip_state 0 are fixed for every call.
        const json11::Json data = json11::Json::object{{"shared_user_id", userId},
                                                       {"operating_scene", scene},
                                                       {"mcu_mix_scene", scene},
                                                       {"layout_type", 2},
                                                       {"pip_state", 0}};
        // The answer is in place before the restore asks for the template.
        m_server.Answer(Gateway(kCurrentTemplatePath), BackendResponse::Envelope(data.dump()));
        // The count is taken before the call and one more request is awaited, so the wait is for
        // the fetch this call makes.
        const size_t before = m_server.CountFor(Gateway(kCurrentTemplatePath));
        Preview()->UpdateRemoteSharedStateLayout(true, false);
        WaitRequests(Gateway(kCurrentTemplatePath), before + 1);
        // Pumps events, then drains the engine's queue, so the sources built from the response
        // exist before the checks.
        yqtest::PumpFor(200);
        ASSERT_TRUE(DrainObs());
    }

    static int CaptureInt(const char *key) {
        return YqConfig::GetInstance()->GetIntValue(YqConfig::YqCONFIG_APP, "Capture", key);
    }
    static std::string CaptureText(const char *key) {
        const char *value = YqConfig::GetInstance()->GetStringValue(YqConfig::YqCONFIG_APP, "Capture", key);
        // A missing key reads as the empty string, which is what the reset checks compare against.
        return value != nullptr ? value : "";
    }

    static void SetPermission(int role, int liveType) {
        // Copies the room's current permission, changes only role and live type, and stores it
        // back.
        YqPermission permission = Room()->GetPermission();
        permission.eRole = role;
        permission.liveType = liveType;
        Room()->UpdatePermission(permission, false);
    }
};

// A screen share writes its window into the capture record and the "Capture" section; a following
// image share resets both, the numbers to 15, -1 and -1 and every text field to empty.
TEST_F(ShareStopRemote, CaptureRecordFollowsTheShare) {
    Enter();
    Preview()->AddRoomSharedCaptureSource(Screen());
    EXPECT_EQ(42, Preview()->UpdateCaptureSharedState().nWindowId);
    EXPECT_EQ(13, CaptureInt("fileType"));
    EXPECT_EQ("Slides", CaptureText("strWindowName"));
    // An image ends the capture: record and section reset.
    Preview()->AddLocalRoomSharedSource(Image());
    const YqCommonDef::tagCaptureInfo reset = Preview()->UpdateCaptureSharedState();
    EXPECT_EQ(15, reset.fileType);
    EXPECT_EQ(-1, reset.nScreenId);
    EXPECT_EQ(-1, reset.nWindowId);
    EXPECT_EQ("", reset.strWindowName);
    EXPECT_EQ(15, CaptureInt("fileType"));
    EXPECT_EQ(-1, CaptureInt("nScreenId"));
    EXPECT_EQ(-1, CaptureInt("nWindowId"));
    for (const char *key : {"strOwnerName", "strWindowName", "strWindowId"}) {
        EXPECT_EQ("", CaptureText(key)) << key;
    }
}

TEST_F(ShareStopRemote, StopsAsATable) {
    struct Case {
        const char *what;
        std::function<void(ShareStopRemote &)> share;
        std::function<void(ShareStopRemote &)> stop;
        int stateAfter;
        int typeAfter; // -1: not checked
        std::vector<int> templates;
        bool stillInScene;
        const char *item;
    };
    // Only "backend told" and leaving as the main teacher post a template, each with scene 3;
    // leaving without stopping and the round-table guest's board keep the share (state 1), and
    // stopping audio removes its item yet keeps state 1 with type 6.
    const Case cases[] = {
        {"stop mode, no backend",
         [](ShareStopRemote &t) { Preview()->AddLocalRoomSharedSource(t.Image()); },
         [](ShareStopRemote &) { Preview()->StopLocalRoomShared(true, false); },
         0,
         -1,
         {},
         false,
         "RoomSharedImageSource"},
        {"backend told",
         [](ShareStopRemote &t) { Preview()->AddLocalRoomSharedSource(t.Image()); },
         [](ShareStopRemote &) { Preview()->StopLocalRoomShared(false, true); },
         0,
         -1,
         {3},
         false,
         "RoomSharedImageSource"},
        {"leaving without stopping",
         [](ShareStopRemote &t) { Preview()->AddLocalRoomSharedSource(t.Image()); },
         [](ShareStopRemote &) { Preview()->FinishRoomShared(false); },
         1,
         7,
         {},
         true,
         "RoomSharedImageSource"},
        {"leaving stops the main teacher's share",
         [](ShareStopRemote &t) { Preview()->AddLocalRoomSharedSource(t.Image()); },
         [](ShareStopRemote &) { Preview()->FinishRoomShared(true); },
         0,
         -1,
         {3},
         false,
         "RoomSharedImageSource"},
        {"round-table guest's board stays",
         [](ShareStopRemote &) {
             SetPermission(1, 1);
             Preview()->AddRoomSharedBoardSource(Board(), false);
         },
         [](ShareStopRemote &) { Preview()->FinishRoomShared(true); },
         1,
         4,
         {},
         true,
         "RoomSharedBoardSource"},
        {"audio item removed, state kept",
         [](ShareStopRemote &t) {
             YqCommonDef::tagSharedFileInfo info = t.Image();
             info.nMaterialType = 6;
             Preview()->AddLocalRoomSharedSource(info);
         },
         [](ShareStopRemote &) { Preview()->StopRoomAudioShared(); },
         1,
         6,
         {},
         false,
         "RoomSharedAudioSource"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Enter();
        // Every case starts as role 2 with live type 1; the guest case changes the role to 1
        // inside its own share step.
        SetPermission(2, 1);
        c.share(*this);
        // The share's templates are settled before the count, so only the stop's templates are
        // compared.
        SettleTemplates();
        const size_t before = m_server.CountFor(Gateway(kTemplatePath));
        // View calls from the share are dropped, so the panel count below belongs to the stop.
        m_preview.Clear();
        c.stop(*this);
        const YqCommonDef::_ROOM_SHARED_CACHE state = Preview()->GetRoomSharedState();
        EXPECT_EQ(c.stateAfter, state.sharedState);
        if (c.typeAfter >= 0) {
            EXPECT_EQ(c.typeAfter, state.sharedType);
        }
        EXPECT_EQ(c.templates, TemplateScenesAfter(before));
        EXPECT_EQ(c.stillInScene, InShared(c.item));
        // Whenever the stop ends the share, the layout returns to the grid and the panel is
        // updated once with 15.
        if (c.stateAfter == 0) {
            EXPECT_EQ(YqCommonDef::GRID_VIEW, Preview()->GetSharedLayoutMode());
            EXPECT_EQ(1, m_preview.Count("UpdateSharedControlPannel(15)"));
        }
        YqObsLogic::GetInstance()->LeaveRoom();
    }
}

// Leaving the room ends this teacher's share where it may (the screen
// capture stops) and takes every shared item out of the scene, also the one
// that the share's own ending keeps (a round-table guest's board); the
// engine keeps no share source but the room's board.
TEST_F(ShareStopRemote, LeavingTheRoomReleasesTheSharedMaterial) {
    struct Case {
        const char *what;
        std::function<void(ShareStopRemote &)> share;
        bool localShared;
        const char *item;
        bool captureStopped;
        bool sourceKept; // the board source lives as long as the room's scenes
    };
    const Case cases[] = {
        {"screen of the main teacher",
         [](ShareStopRemote &) {
             SetPermission(2, 1);
             Preview()->AddRoomSharedCaptureSource(Screen());
         },
         true, "RoomSharedScreenSource", true, false},
        {"round-table guest's board",
         [](ShareStopRemote &) {
             SetPermission(1, 1);
             Preview()->AddRoomSharedBoardSource(Board(), false);
         },
         true, "RoomSharedBoardSource", false, true},
        {"image, share left running",
         [](ShareStopRemote &t) {
             SetPermission(2, 1);
             Preview()->AddLocalRoomSharedSource(t.Image());
         },
         false, "RoomSharedImageSource", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Enter();
        c.share(*this);
        ASSERT_TRUE(InShared(c.item));
        sharetest::Log().Clear();
        // True for the screen and board cases, false for the image left running; in every case the
        // shared list ends empty, even for the board whose source is kept.
        Room()->ReleaseRoomData(c.localShared);
        EXPECT_FALSE(InShared(c.item));
        EXPECT_TRUE(Preview()->GetSceneManager()->GetSharedList().empty());
        EXPECT_EQ(c.captureStopped, sharetest::Log().Contains(LOG_INFO, "[TRTC] [ScreenCapture] stopScreenCapture"));
        // The engine's tick holds a reference to every source while it runs,
        // so a released source may live on until the tick in progress ends.
        const auto sourceFound = [&c] {
            OBSSourceAutoRelease source = obs_get_source_by_name(c.item);
            return source != nullptr;
        };
        if (c.sourceKept) {
            EXPECT_TRUE(sourceFound());
        } else {
            // Polls until the name no longer resolves, for up to ScaledMs(30000), instead of
            // expecting the source gone at once.
            EXPECT_TRUE(yqtest::PumpUntil([&] { return !sourceFound(); }, yqtest::ScaledMs(30000)));
        }
        YqObsLogic::GetInstance()->LeaveRoom();
    }
}

// Turning desktop audio on starts no loopback by itself; a screen share starts exactly one, and
// stopping the share ends it once.
TEST_F(ShareStopRemote, DesktopAudioOnlyWithAScreenShare) {
    Enter();
    Preview()->SetDesktopAudioShared(true);
    EXPECT_TRUE(RtcEngineControl::CallsStartingWith("startSystemAudioLoopback").empty());
    Preview()->AddRoomSharedCaptureSource(Screen());
    EXPECT_EQ(1u, RtcEngineControl::CallsStartingWith("startSystemAudioLoopback").size());
    Preview()->StopLocalRoomShared(false, false);
    EXPECT_EQ(1u, RtcEngineControl::CallsStartingWith("stopSystemAudioLoopback").size());
}

TEST_F(ShareStopRemote, RemoteSubStreamKindsFromTheTemplate) {
    struct Case {
        int scene;
        int sharedType;
    };
    // The template's scene picks the shared type: scene 0 gives 13, 7 gives 5 and 8 gives 7; each
    // case expects state 2 and a sub-stream item.
    for (const Case &c : {Case{0, 13}, Case{7, 5}, Case{8, 7}}) {
        Enter();
        RemoteShare("u-b", c.scene);
        const YqCommonDef::_ROOM_SHARED_CACHE state = Preview()->GetRoomSharedState();
        EXPECT_EQ(2, state.sharedState) << c.scene;
        EXPECT_EQ(c.sharedType, state.sharedType) << c.scene;
        EXPECT_TRUE(InShared(kSubStream)) << c.scene;
        EXPECT_EQ(14, obs_data_get_int(SettingsOf(kSubStream), "rtc_source_type"));
        EXPECT_EQ(2, obs_data_get_int(PrivateOf(kSubStream), "MixStreamItemType"));
        // Exactly one remote view is started: the sharer's id with stream type 2.
        EXPECT_EQ((std::vector<std::string>{"startRemoteView(u-b, 2, null)"}),
                  RtcEngineControl::CallsStartingWith("startRemoteView"));
        // Stopping here asks the sharer to stop: the kick goes out.
        sharetest::Log().Clear();
        Preview()->StopLocalRoomShared(false, false);
        EXPECT_TRUE(sharetest::Log().Contains(LOG_INFO, "Kick Remote(现网客户端) Room Shared SubStream...")) << c.scene;
        YqObsLogic::GetInstance()->LeaveRoom();
        // Recorded calls are cleared so the next case's view list holds only its own start.
        RtcEngineControl::ClearCalls();
    }
}

// When a second teacher's template arrives, the first sharer's view is stopped before the new one
// is started.
TEST_F(ShareStopRemote, SecondSharerStopsTheFirstViewFirst) {
    Enter();
    RemoteShare("u-b", 0);
    RemoteShare("u-c", 7);
    const std::vector<std::string> calls = RtcEngineControl::Calls();
    std::vector<std::string> views;
    for (const std::string &call : calls) {
        // rfind from position 0 tests for a prefix, keeping only the start and stop view calls in
        // their order.
        if (call.rfind("startRemoteView", 0) == 0 || call.rfind("stopRemoteView", 0) == 0) {
            views.push_back(call);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"startRemoteView(u-b, 2, null)", "stopRemoteView(u-b, 2)",
                                        "startRemoteView(u-c, 2, null)"}),
              views);
}

TEST_F(ShareStopRemote, RemoteSubStreamFrameReachesTheCanvas) {
    Enter();
    // The camera item is taken out so the sub-stream alone decides the canvas centre.
    Helper()->RemoveSourceFromScene("shared_scene", "RoomSharedCameraSource");
    RemoteShare("u-b", 0);
    ASSERT_TRUE(InShared(kSubStream));
    scenetest::CanvasReader canvas(1920, 1080);
    scenetest::Bgra pixel;
    // A frame is fed on every poll and the centre pixel of the 1920x1080 canvas is read; the
    // colour is given in blue, green, red, alpha order, so a red reading above 200 means the frame
    // reached the canvas.
    EXPECT_TRUE(canvas.WaitForFrames([&] {
        scenetest::FeedColour(kSubStream, 64, 36, scenetest::Bgra{0, 0, 250, 255});
        pixel = canvas.Pixel(960, 540);
        return pixel.r > 200 && pixel.g < 40 && pixel.b < 40;
    })) << pixel
        << ", " << canvas.Rate();
}

TEST_F(ShareStopRemote, SubStreamWithoutRtcIsNotClaimed) {
    // With Enter's fourth argument false, the template's share is not taken up: state stays 0 and
    // no sub-stream item is added.
    Enter(0, 1, true, false);
    RemoteShare("u-b", 0);
    const YqCommonDef::_ROOM_SHARED_CACHE state = Preview()->GetRoomSharedState();
    EXPECT_EQ(0, state.sharedState);
    EXPECT_FALSE(InShared(kSubStream));
}

TEST_F(ShareStopRemote, RemoteBoardOfAnotherTeacherWithoutRoundTableOnlyLogs) {
    Enter(0, 0);
    sharetest::Log().Clear();
    Preview()->AddRemoteBoardCourseSource(YqBackendModel::MIX_SCENE_COURSEWARE, "u-b");
    // Without the round table another teacher's board is only logged, and the room stays unshared.
    EXPECT_TRUE(sharetest::Log().Contains(LOG_WARNING, "<<< [Shared] 其他端非圆桌，不处理..."));
    EXPECT_EQ(0, Preview()->GetRoomSharedState().sharedState);
}

TEST_F(ShareStopRemote, KickOnlyFromAnotherTeacher) {
    struct Case {
        const char *sender;
        bool stops;
    };
    const Case cases[] = {
        {kMainTeacher, true}, {"u-stage", true}, {"u-student", false}, {"u-unknown", false}, {kSelf, false}};
    for (const Case &c : cases) {
        Enter(0, 1, false);
        YqConnectMicUser teacher;
        teacher.strUserId = "u-stage";
        teacher.nRoleType = 1;
        YqConnectMicUser student;
        student.strUserId = "u-student";
        student.nRoleType = 3;
        // Puts the stage teacher and the student into the connected-user list, the one list that
        // separates them from the unknown id.
        YqLiveRoomCache::GetInstance()->SetConnectMicUserListCache({{"u-stage", teacher}, {"u-student", student}});
        const size_t shareTemplates = m_server.CountFor(Gateway(kTemplatePath));
        Preview()->AddRoomSharedCaptureSource(Screen());
        // Waiting for the share's template keeps it out of the count taken after the kick.
        WaitRequests(Gateway(kTemplatePath), shareTemplates + 1); // the share's own template
        sharetest::Log().Clear();
        const size_t templates = m_server.CountFor(Gateway(kTemplatePath));
        Preview()->KickRoomSharedSubStream(123456.0, c.sender);
        // A stopping kick leaves state 0; a refused one leaves the screen share at 1.
        EXPECT_EQ(c.stops ? 0 : 1, Preview()->GetRoomSharedState().sharedState) << c.sender;
        EXPECT_EQ(c.stops, sharetest::Log().Contains(LOG_INFO,
                                                     "On Kick Local Room Shared SubStream. TimeStamp【123456.000000】"))
            << c.sender;
        EXPECT_EQ(!c.stops, sharetest::Log().Contains(LOG_WARNING, "kickSubStream from")) << c.sender;
        EXPECT_TRUE(TemplateScenesAfter(templates).empty()) << c.sender; // stop mode sends no template
        YqObsLogic::GetInstance()->LeaveRoom();
    }
    // Courseware shared: a kick does nothing.
    Enter(0, 1, false);
    YqCommonDef::tagSharedFileInfo deck;
    deck.nMaterialType = 1;
    deck.fileUrl = "/tmp/deck.pdf";
    deck.result_url = "https://h5.yq.localhost/deck";
    Preview()->AddLocalRoomSharedSource(deck);
    Preview()->KickRoomSharedSubStream(5.0, kMainTeacher);
    EXPECT_EQ(1, Preview()->GetRoomSharedState().sharedState);
    EXPECT_EQ(1, Preview()->GetRoomSharedState().sharedType);
}

TEST_F(ShareStopRemote, UserIdsNamingFixedSourcesAreRefused) {
    Enter(0, 0);
    Preview()->AddRoomSharedBoardSource(Board(), false);
    // Every fixed item or scene name, used as a user id, must be refused by each camera and mic
    // call below.
    for (const char *name :
         {"RoomSharedCameraSource", "RoomSharedBoardSource", "RoomSharedScreenSource", "RoomSharedSubStreamSource",
          "shared_scene", "RoomBackgroudColorSource", "RoomDesktopAudioSource", "RoomSharedWindowSource"}) {
        SCOPED_TRACE(name);
        const size_t camerasBefore = Preview()->GetSceneManager()->GetCamerasList().size();
        // Adding a camera under a fixed name returns -1, and the camera list keeps its size
        // through every following call.
        EXPECT_EQ(-1, Preview()->AddCameraSourceToSharedScene(name, false));
        ASSERT_TRUE(DrainObs());
        Preview()->SwitchRemoteMicState(false, name);
        Preview()->SwitchRemoteCameraState(false, name);
        Preview()->RemoveCameraSourceFromSharedScene(name, false);
        ASSERT_TRUE(DrainObs());
        EXPECT_EQ(camerasBefore, Preview()->GetSceneManager()->GetCamerasList().size());
        // The expression is true only when the overlay filter shows up on a name other than the
        // real camera source, so that alone fails the check.
        EXPECT_FALSE(Helper()->GetFitlerFromSource("tessel_overlay", name) &&
                     std::string(name) != "RoomSharedCameraSource");
    }
    // The fixed items are where they were.
    EXPECT_TRUE(InShared("RoomSharedCameraSource"));
    EXPECT_TRUE(InShared("RoomSharedBoardSource"));
    // The board added first is still shared after all the refused calls.
    EXPECT_EQ(1, Preview()->GetRoomSharedState().sharedState);
}

} // namespace
