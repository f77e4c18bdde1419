// Local shared material in the real engine: every kind's source, settings,
// item settings, room state, template and capture record, the rules between
// kinds, and a failed add that leaves the room as it was.
#include "ShareTestSupport.h"

#include "MediaTestFiles.h"
#include "YqConfig.h"

namespace {

using sharetest::ShareTest;

// Registers the shared engine environment for this test binary; gtest owns the object and runs its
// set-up before any test here.
const testing::Environment *const g_env = testing::AddGlobalTestEnvironment(new sharetest::ShareEngine());

// Tests read this path's request count before an action and compare against it, so only the
// templates that action posted are judged.
constexpr const char *kTemplatePath = "_live_client/v2/update_custom_template";

class ShareLocal : public ShareTest {
protected:
    // Writes an FFV1 clip into the fixture's folder; a failed write is only a non-fatal failure
    // and the path is still returned, so later checks fail instead. Every call overwrites the same
    // "clip.mkv".
    std::string MakeVideo() {
        const std::string path = (m_files.path() / "clip.mkv").string();
        yqtest::MediaPlan plan;
        plan.videoCodec = AV_CODEC_ID_FFV1;
        EXPECT_TRUE(yqtest::WriteMedia(path, plan));
        return path;
    }
    // Same as MakeVideo, but for a 16-bit little-endian PCM "tone.wav".
    std::string MakeAudio() {
        const std::string path = (m_files.path() / "tone.wav").string();
        yqtest::MediaPlan plan;
        plan.audioCodec = AV_CODEC_ID_PCM_S16LE;
        EXPECT_TRUE(yqtest::WriteMedia(path, plan));
        return path;
    }

    // file_id is derived from the name, so "pic.png" gives "f-pic.png"; only material type 1 gets
    // a result URL, and page_count is 5 for every kind.
    static YqCommonDef::tagSharedFileInfo File(int type, const std::string &name, const std::string &path) {
        YqCommonDef::tagSharedFileInfo info;
        info.nMaterialType = type;
        info.file_name = name;
        info.fileUrl = path;
        info.file_id = "f-" + name;
        info.result_url = type == 1 ? "https://h5.yq.localhost/course/" + name : "";
        info.page_count = 5;
        return info;
    }

    // Screen 0 with fileType 13, the value the screen row expects in both the shared state and the
    // "Capture" section.
    static YqCommonDef::tagCaptureInfo Screen() {
        YqCommonDef::tagCaptureInfo capture;
        capture.fileType = 13;
        capture.nScreenId = 0;
        capture.strWindowName = "Desktop";
        capture.strOwnerName = "Xorg";
        return capture;
    }

    // The operating scene of the last template sent since the count, -1 when none was sent.
    int TemplateSceneAfter(size_t before) {
        // Pending template posts are awaited first, so a template the last action sent is counted
        // before the comparison.
        SettleTemplates();
        if (m_server.CountFor(Gateway(kTemplatePath)) <= before) {
            return -1;
        }
        std::string err;
        // Only the newest template is read, so when an action posts several, only the last one's
        // scene is compared; json11 yields 0 for a missing field, which reads as scene 0, not -1.
        return json11::Json::parse(LastTemplate(), err)["operating_scene"].int_value();
    }

    static int CaptureInt(const char *key) {
        // Reads the application config's "Capture" section directly, so the check sees what the
        // share wrote there, not the in-memory capture record.
        return YqConfig::GetInstance()->GetIntValue(YqConfig::YqCONFIG_APP, "Capture", key);
    }
};

// Each row enters a fresh room, adds one kind of material and checks the source's plugin, settings
// and private settings, the room state, the posted template scene, the panel update and the
// "Capture" section, then leaves so the next row starts clean.
TEST_F(ShareLocal, EveryKindOfShare) {
    struct Row {
        const char *what;
        std::function<void(ShareLocal &)> share;
        const char *source;
        const char *pluginId;
        std::function<void(obs_data_t *)> checkSettings;
        int mixItemType; // -1: no private settings
        int sharedType;
        int templateScene; // -1: none sent
        int captureType;   // "Capture" section's fileType afterwards
    };
    // The files are written once before the loop; the rows' lambdas capture them by reference, so
    // they are used only inside this test body.
    const std::string png = WritePng("pic.png", 255, 0, 0);
    const std::string video = MakeVideo();
    const std::string audio = MakeAudio();
    // The audio row alone expects no private settings and no template (both -1), and the screen
    // row alone leaves 13 in the "Capture" section; every other row expects 15 there.
    const Row rows[] = {
        {"image", [&](ShareLocal &) { Preview()->AddLocalRoomSharedSource(File(7, "pic.png", png)); },
         "RoomSharedImageSource", "image_source",
         [&](obs_data_t *s) { EXPECT_EQ(png, obs_data_get_string(s, "file")); }, 2, 7, 8, 15},
        {"video", [&](ShareLocal &) { Preview()->AddLocalRoomSharedSource(File(5, "clip.mkv", video)); },
         "RoomSharedVideoSource", "ffmpeg_source",
         [&](obs_data_t *s) {
             EXPECT_EQ(video, obs_data_get_string(s, "local_file"));
             EXPECT_STREQ("clip.mkv", obs_data_get_string(s, "file_name"));
         },
         2, 5, 7, 15},
        {"audio", [&](ShareLocal &) { Preview()->AddLocalRoomSharedSource(File(6, "tone.wav", audio)); },
         "RoomSharedAudioSource", "ffmpeg_source",
         [&](obs_data_t *s) {
             EXPECT_EQ(audio, obs_data_get_string(s, "local_file"));
             EXPECT_TRUE(obs_data_get_bool(s, "init_monitoring_type"));
         },
         -1, 6, -1, 15},
        {"courseware", [&](ShareLocal &) { Preview()->AddLocalRoomSharedSource(File(1, "deck.pdf", "/tmp/deck.pdf")); },
         "RoomSharedBoardSource", "board_course_source", [](obs_data_t *) {}, 1, 1, 2, 15},
        {"board", [&](ShareLocal &) { Preview()->AddRoomSharedBoardSource(File(4, "board", ""), false); },
         "RoomSharedBoardSource", "board_course_source", [](obs_data_t *) {}, 1, 4, 1, 15},
        {"screen", [&](ShareLocal &) { Preview()->AddRoomSharedCaptureSource(Screen()); }, "RoomSharedScreenSource",
         "yqrtc_stream_source", [](obs_data_t *s) { EXPECT_EQ(13, obs_data_get_int(s, "rtc_source_type")); }, 2, 13, 0,
         13},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        Enter();
        // View calls recorded while entering are dropped, so the panel count below counts only the
        // share's own update.
        m_preview.Clear();
        // Taken after entering, so templates posted on entry are not mistaken for the share's.
        const size_t templates = m_server.CountFor(Gateway(kTemplatePath));
        row.share(*this);
        // A fatal failure returns from the whole test, so the remaining rows do not run.
        ASSERT_TRUE(InShared(row.source));
        OBSSourceAutoRelease source = obs_get_source_by_name(row.source);
        EXPECT_STREQ(row.pluginId, obs_source_get_id(source));
        row.checkSettings(SettingsOf(row.source));
        OBSDataAutoRelease priv = PrivateOf(row.source);
        // A negative mixItemType means the item must carry no MixStreamItemType at all; SourceType
        // is checked only when the item has private settings.
        if (row.mixItemType < 0) {
            EXPECT_FALSE(obs_data_has_user_value(priv, "MixStreamItemType"));
        } else {
            EXPECT_EQ(row.mixItemType, obs_data_get_int(priv, "MixStreamItemType"));
            EXPECT_EQ(row.sharedType, obs_data_get_int(priv, "SourceType"));
        }
        const YqCommonDef::_ROOM_SHARED_CACHE state = Preview()->GetRoomSharedState();
        // State 1 with this user's id is what a local share leaves; remote shares checked
        // elsewhere leave 2.
        EXPECT_EQ(1, state.sharedState);
        EXPECT_EQ(row.sharedType, state.sharedType);
        EXPECT_EQ(kSelf, state.strSharedUserId);
        EXPECT_EQ(row.templateScene, TemplateSceneAfter(templates));
        // Exactly one panel update naming the row's type, e.g. "UpdateSharedControlPannel(7)" for
        // the image row.
        EXPECT_EQ(1, m_preview.Count("UpdateSharedControlPannel(" + std::to_string(row.sharedType) + ")"));
        EXPECT_EQ(row.captureType, CaptureInt("fileType"));
        // Only the image share is checked for the mirror filter.
        if (row.sharedType == 7) {
            EXPECT_TRUE(Helper()->GetFitlerFromSource("mirror_turn", "RoomSharedImageSource"));
        }
        YqObsLogic::GetInstance()->LeaveRoom();
    }
}

// A board replaced by an image: the board item goes, and the shared list holds the image item
// alone.
TEST_F(ShareLocal, ImageAfterBoardLeavesOnePicture) {
    Enter();
    Preview()->AddRoomSharedBoardSource(File(4, "board", ""), false);
    ASSERT_TRUE(InShared("RoomSharedBoardSource"));
    Preview()->AddLocalRoomSharedSource(File(7, "pic.png", WritePng("pic.png", 0, 0, 255)));
    EXPECT_TRUE(InShared("RoomSharedImageSource"));
    EXPECT_FALSE(InShared("RoomSharedBoardSource"));
    const std::list<std::string> shared = Preview()->GetSceneManager()->GetSharedList();
    EXPECT_EQ((std::list<std::string>{"RoomSharedImageSource"}), shared);
}

TEST_F(ShareLocal, AudioDuringAScreenShareKeepsTheScreenAndItsCapture) {
    Enter();
    Preview()->AddRoomSharedCaptureSource(Screen());
    // The log is cleared after the screen share starts, so only what the audio share does is
    // checked for a capture stop.
    sharetest::Log().Clear();
    Preview()->AddLocalRoomSharedSource(File(6, "tone.wav", MakeAudio()));
    EXPECT_TRUE(InShared("RoomSharedScreenSource"));
    EXPECT_TRUE(InShared("RoomSharedAudioSource"));
    EXPECT_FALSE(sharetest::Log().Contains(LOG_INFO, "[TRTC] [ScreenCapture] stopScreenCapture"));
    EXPECT_EQ(6, Preview()->GetRoomSharedState().sharedType);
    // The shared type follows the audio (6) while the screen item and its capture stay, yet the
    // capture record already reads 15.
    EXPECT_EQ(15, Preview()->GetCaptureSharedState().fileType); // the record is reset
    // An image then ends the capture.
    Preview()->AddLocalRoomSharedSource(File(7, "pic.png", WritePng("pic.png", 1, 2, 3)));
    EXPECT_TRUE(sharetest::Log().Contains(LOG_INFO, "[TRTC] [ScreenCapture] stopScreenCapture"));
}

// The first audio share turns monitoring off; sharing the same audio again keeps the type the user
// set, while every video share resets it to none.
TEST_F(ShareLocal, MonitoringOffOnFirstAudioShareAndEveryVideoShare) {
    Enter();
    const std::string audio = MakeAudio();
    Preview()->AddLocalRoomSharedSource(File(6, "tone.wav", audio));
    OBSSourceAutoRelease audioSource = obs_get_source_by_name("RoomSharedAudioSource");
    EXPECT_EQ(OBS_MONITORING_TYPE_NONE, obs_source_get_monitoring_type(audioSource));
    // Changed by hand so the second share shows whether it overwrites the value.
    obs_source_set_monitoring_type(audioSource, OBS_MONITORING_TYPE_MONITOR_AND_OUTPUT);
    Preview()->AddLocalRoomSharedSource(File(6, "tone.wav", audio));
    EXPECT_EQ(OBS_MONITORING_TYPE_MONITOR_AND_OUTPUT, obs_source_get_monitoring_type(audioSource));

    const std::string video = MakeVideo();
    Preview()->AddLocalRoomSharedSource(File(5, "clip.mkv", video));
    OBSSourceAutoRelease videoSource = obs_get_source_by_name("RoomSharedVideoSource");
    // Set to something other than none so the re-share's reset to none is visible.
    obs_source_set_monitoring_type(videoSource, OBS_MONITORING_TYPE_MONITOR_ONLY);
    Preview()->AddLocalRoomSharedSource(File(5, "clip.mkv", video));
    EXPECT_EQ(OBS_MONITORING_TYPE_NONE, obs_source_get_monitoring_type(videoSource));
}

TEST_F(ShareLocal, TwoCamerasInPictureInPictureSwitchToStrips) {
    // Without the round table the second camera already leaves picture-in-
    // picture; with it, the local share does.
    const struct {
        int aliveMode;
        int roundTable;
        int expected;
    } cases[] = {{0, 0, 2}, {1, 0, 7}, {0, 1, 2}, {1, 1, 7}};
    for (const auto &[aliveMode, roundTable, expected] : cases) {
        SCOPED_TRACE("round table " + std::to_string(roundTable));
        Enter(aliveMode, roundTable);
        Preview()->SetSharedLayoutMode(YqCommonDef::PIP_VIEW);
        // A distinct user id per case, e.g. "u-b10" for aliveMode 1 and no round table, so each
        // case makes a camera under a name no earlier case used.
        const std::string other = "u-b" + std::to_string(aliveMode) + std::to_string(roundTable);
        scenetest::MakeCameraSource(other, 1280, 720);
        Preview()->AddCameraSourceToSharedScene(other, false);
        ASSERT_TRUE(DrainObs());
        ASSERT_GT(Preview()->GetSceneManager()->GetCamerasList().size(), 1u);
        // With the round table, the layout must still be picture-in-picture after the second
        // camera, so the switch checked below comes from the share itself.
        if (roundTable == 1) {
            ASSERT_EQ(int(YqCommonDef::PIP_VIEW), int(Preview()->GetSharedLayoutMode()));
        }
        Preview()->AddLocalRoomSharedSource(File(7, "pic.png", WritePng("pic.png", 4, 5, 6)));
        EXPECT_EQ(expected, int(Preview()->GetSharedLayoutMode())) << aliveMode;
        // Exactly one layout-view update naming the new mode; the view's record is cleared at the
        // end of each case.
        EXPECT_EQ(1, m_layoutView.Count("UpdateLayoutMode(" + std::to_string(expected) + ")")) << aliveMode;
        YqObsLogic::GetInstance()->LeaveRoom();
        m_layoutView.Clear();
    }
}

// Courseware opened on page 3 prompts for the first page once when shared locally, and not when
// the same course comes back as a remote board under this user's own id.
TEST_F(ShareLocal, CoursewareOnALaterPageOffersTheFirstPageOnlyLocally) {
    Enter();
    YqCommonDef::tagSharedFileInfo info = File(1, "deck.pdf", "/tmp/deck.pdf");
    info.active_page = 3;
    Preview()->AddLocalRoomSharedSource(info);
    EXPECT_EQ(1, m_preview.Count("ShowSwitchCourseFirstPagePop"));
    m_preview.Clear();
    Preview()->SetBoardCourseInfo(info);
    Preview()->AddRemoteBoardCourseSource(YqBackendModel::MIX_SCENE_COURSEWARE, kSelf);
    EXPECT_EQ(0, m_preview.Count("ShowSwitchCourseFirstPagePop"));
}

TEST_F(ShareLocal, FailuresAreReportedAndChangeNothing) {
    Enter();
    sharetest::Log().Clear();
    // An empty file name is refused before anything is built: a warning is logged and the room
    // stays unshared.
    Preview()->AddLocalRoomSharedSource(File(7, "", "/tmp/x.png"));
    EXPECT_TRUE(sharetest::Log().Contains(LOG_WARNING, "图片名称或路径为空，无法继续添加..."));
    EXPECT_EQ(0, Preview()->GetRoomSharedState().sharedState);

    // The engine no longer finds the shared scene by its name: the item
    // cannot be added, and nothing is shared.
    SettleTemplates();
    // Template count and layout are taken after settling, so the failed add can be compared
    // against a quiet baseline.
    const size_t templates = m_server.CountFor(Gateway(kTemplatePath));
    const YqCommonDef::_LAYOUT_MODE layout = Preview()->GetSharedLayoutMode();
    // The scene object keeps its reference across the rename, so the name can be put back
    // afterwards.
    OBSScene scene = YqObsLogic::GetInstance()->GetSceneByName("shared_scene");
    obs_source_set_name(obs_scene_get_source(scene), "shared_scene_gone");
    Preview()->AddLocalRoomSharedSource(File(7, "pic.png", WritePng("pic.png", 7, 8, 9)));
    // The name is restored at once, so later steps and leaving the room find the scene again.
    obs_source_set_name(obs_scene_get_source(scene), "shared_scene");
    EXPECT_TRUE(sharetest::Log().Contains(LOG_WARNING, "添加源到场景失败..."));
    const YqCommonDef::_ROOM_SHARED_CACHE state = Preview()->GetRoomSharedState();
    EXPECT_EQ(0, state.sharedState);
    // A failed add leaves the room as before: state 0, type 15, the same layout and no template.
    EXPECT_EQ(15, state.sharedType);
    EXPECT_EQ(layout, Preview()->GetSharedLayoutMode());
    SettleTemplates(); // a template sent by mistake would have arrived by now
    EXPECT_EQ(templates, m_server.CountFor(Gateway(kTemplatePath)));
}

// The view's choice maps onto the capture method: chosen 2 gives method 1, chosen 1 gives method
// 2, and 0 stays 0; choose_method itself is never changed, and each switch logs its own line.
TEST_F(ShareLocal, WindowCaptureMethodFollowsTheViewsChoice) {
    Enter();
    struct Case {
        int chosen;
        int method;
        const char *line;
    };
    for (const Case &c : {Case{2, 1, "Win10 -> Win7"}, Case{1, 2, "Win7 -> Win10"}, Case{0, 0, "Win10 -> Win10"}}) {
        OBSDataAutoRelease settings = obs_data_create();
        obs_data_set_int(settings, "choose_method", c.chosen);
        // A colour source created under the window source's name, so the switch finds an item by
        // that name without a real window capture.
        OBSSourceAutoRelease window = obs_source_create("color_source", "RoomSharedWindowSource", settings, nullptr);
        sharetest::Log().Clear();
        Preview()->AutoSwitchWindowCaptureMethod(true);
        EXPECT_EQ(c.method, obs_data_get_int(SettingsOf("RoomSharedWindowSource"), "method")) << c.chosen;
        EXPECT_EQ(c.chosen, obs_data_get_int(SettingsOf("RoomSharedWindowSource"), "choose_method"));
        EXPECT_TRUE(sharetest::Log().Contains(LOG_INFO, c.line)) << c.line;
        // Removed before the next case creates a source under the same name.
        obs_source_remove(window);
    }
}

} // namespace
