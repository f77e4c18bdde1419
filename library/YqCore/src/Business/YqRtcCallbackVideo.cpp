// Video frames, the beauty hook, screen-capture events and the two capture
// watchdogs of the RTC router. Frames arrive on the engine's video threads:
// one source lookup, one signal and one size compare per frame; layout work
// goes to the OBS queue only when a camera's size changes.
#include "YqRtcCallback.h"

#include "Cache.h"
#include "YqBeautyHelper.h"
#include "YqBusinessManager.h"
#include "YqCommonDef.h"
#include "YqLogDef.h"
#include "YqMetricMgr.h"
#include "YqObsHelperImpl.h"
#include "YqObsLogic.h"
#include "YqPreviewLogic.h"
#include "YqRtcFrameSizes.h"
#include "YqUtils.h"

#include <json11.hpp>
#include <obs.h>
#include <util/platform.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

// Fixed sources for the local camera, the local screen and every remote user's sub-stream; a
// remote camera's frames go to a source named after its user id.
constexpr const char *kLocalCamera = "RoomSharedCameraSource";
constexpr const char *kLocalScreen = "RoomSharedScreenSource";
constexpr const char *kRemoteSubStream = "RoomSharedSubStreamSource";
constexpr const char *kMetricVideo = "metric_local_video";
constexpr const char *kMetricScreen = "metric_local_screen_capture";
constexpr const char *kMetricBeauty = "metric_beauty_fail_proc";
// Keys kept in the metric snapshots; the stall checks compare them between two snapshots.
constexpr const char *kKeyLocalVideo = "metric_key_local_video";
constexpr const char *kKeyCameraSwitch = "metric_key_camera_switch";
constexpr const char *kKeyScreen = "metric_key_local_screen_capture";
// A metric whose key and value stay the same for at least this many seconds counts as stalled.
constexpr int64_t kStallSeconds = 4;
// Stored camera sizes outside 1..4096 on either side make the placeholder fall back to 1280x720.
constexpr int kMaxPlaceholderSide = 4096;
constexpr int kFallbackWidth = 1280;
constexpr int kFallbackHeight = 720;

YqMetric *Metric(const char *name) {
    return YqMetricMgr::getMetric(name);
}

// A remote user id must never name one of our own sources: the engine's
// input would then paint a local picture.
bool IsReservedSourceName(const std::string &name) {
    // rfind at position 0 is a prefix test.
    if (name.rfind("Room", 0) == 0) {
        return true; // every fixed source of the room is named "Room..."
    }
    for (int type = 0; type < YqCommonDef::SCENES_TYPE_COUNT; ++type) {
        if (name == YqCommonDef::kScenesNameList[type]) {
            return true;
        }
    }
    // The local user's own id is reserved as well.
    return name == Cache::GetInstance()->GetString("YqRoomConfigCache.strUserId");
}

// The source a frame goes to; "" when none belongs to the combination.
std::string FrameSourceName(const std::string &userId, int streamType) {
    // Local type 0 maps to the camera source and local type 2 to the screen source. Remote type 0
    // maps to the user id, and remote type 2 to the one shared sub-stream source. Any other type
    // maps to "".
    if (userId.empty()) {
        return streamType == 0 ? kLocalCamera : streamType == 2 ? kLocalScreen : "";
    }
    return streamType == 0 ? userId : streamType == 2 ? kRemoteSubStream : "";
}

// An empty OBSSource is returned when the name is empty, OBS is not initialised or no helper
// exists; callers test it with !source.
OBSSource LookUpSource(const std::string &name) {
    if (name.empty() || !obs_initialized()) {
        return OBSSource();
    }
    YqObsHelperImpl *helper = YqObsLogic::GetInstance()->GetObsHelper();
    return helper != nullptr ? helper->GetSourceByName(name) : OBSSource();
}

// Hands the frame to the source; returns the size the source reports back.
std::pair<int64_t, int64_t> SignalVideoData(obs_source_t *source, TRTCVideoFrame *frame) {
    int64_t width = 0;
    int64_t height = 0;
    signal_handler_t *handler = obs_source_get_signal_handler(source);
    if (handler == nullptr) {
        return {width, height};
    }
    // A fixed 256-byte stack buffer keeps this per-frame signal free of heap allocation.
    uint8_t stack[256];
    calldata_t cd;
    calldata_init_fixed(&cd, stack, sizeof(stack));
    // The data carried is the frame pointer itself, not a copy of the frame.
    void *pointer = frame;
    calldata_set_data(&cd, "pVideoData", &pointer, sizeof(pointer));
    signal_handler_signal(handler, "UpdateVideoData", &cd);
    // Sizes the handler does not set stay 0, and FollowCameraSize then stores {0, 0}.
    calldata_get_data(&cd, "nSrcWidth", &width, sizeof(width));
    calldata_get_data(&cd, "nSrcHeight", &height, sizeof(height));
    return {width, height};
}

void PostLayoutTask(const char *name) {
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        manager->AddOBSExecuteTask([] { YqPreviewLogic::GetInstance()->UpdateScenesLayout(); }, name,
                                   YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    }
}

// A camera whose size changed: the router's record first, then one layout
// pass. The source's settings are left alone: this is an engine frame thread.
void FollowCameraSize(const std::string &sourceName, int64_t width, int64_t height, const std::string &userId) {
    // Store returns false for an unchanged size, so there is no layout pass per frame. A first
    // frame at 1280x720 compares equal to kDefault and posts nothing.
    if (!YqRtcFrameSizes::Instance().Store(sourceName, {width, height})) {
        return;
    }
    PostLayoutTask("YqRtcCallback::CallBackRenderVideoFrame::UpdateScenesLayout");
    YQ_LOG_INFO("[TRTC] Update Remote RtcCamera Width = %lld], Height = %lld, user_id = %s",
                static_cast<long long>(width), static_cast<long long>(height), userId.c_str());
}

// Builds a one-key JSON object holding the reason, used as the custom text of the screen reports.
std::string ReasonText(int reason) {
    return json11::Json(json11::Json::object{{"Reason", reason}}).dump();
}

void ScreenReport(const char *key, const std::string &custom) {
    YqUtils::ALiveLinkReport("alive:screenCapture", key, {}, custom);
}

// The size the camera placeholder is drawn at; outside 1..4096 the fallback.
std::pair<int, int> PlaceholderSize() {
    // The size comes from the frame-size store; before any camera frame it is kDefault, 1280x720.
    const YqRtcFrameSizes::Size size = YqRtcFrameSizes::Instance().Get(kLocalCamera);
    const long long width = size.width;
    const long long height = size.height;
    // A stored {0, 0}, from a source that reported no size, also lands here.
    if (width < 1 || height < 1 || width > kMaxPlaceholderSide || height > kMaxPlaceholderSide) {
        YQ_LOG_WARN("[TRTC] camera placeholder size %lldx%lld out of range, using %dx%d", width, height, kFallbackWidth,
                    kFallbackHeight);
        return {kFallbackWidth, kFallbackHeight};
    }
    return {static_cast<int>(width), static_cast<int>(height)};
}

// An opaque dark grey frame in place of the stalled camera.
void OutputPlaceholder(obs_source_t *source) {
    const auto [width, height] = PlaceholderSize();
    // Four bytes per BGRA pixel; at 1280x720 that is 3,686,400 bytes, allocated on every call.
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // Every byte starts at 65, then every fourth byte from index 3 (alpha in BGRA) is set to 255.
    // That gives opaque grey with blue, green and red all at 65.
    std::vector<uint8_t> pixels(bytes, 65);
    for (size_t i = 3; i < bytes; i += 4) {
        pixels[i] = 255;
    }
    obs_source_frame2 frame = {};
    frame.data[0] = pixels.data();
    frame.linesize[0] = static_cast<uint32_t>(width) * 4;
    frame.width = static_cast<uint32_t>(width);
    frame.height = static_cast<uint32_t>(height);
    frame.timestamp = os_gettime_ns();
    frame.format = VIDEO_FORMAT_BGRA;
    frame.range = VIDEO_RANGE_FULL;
    frame.flip = false;
    obs_source_output_video2(source, &frame);
}

// Same key value in both snapshots, and present in both.
bool SameKey(const YqMetric::Anchor &last, const YqMetric::Anchor &current, const char *key) {
    // A key missing from either snapshot counts as different, so the schedules treat it as a
    // change.
    const auto a = last.mapKeys.find(key);
    const auto b = current.mapKeys.find(key);
    return a != last.mapKeys.end() && b != current.mapKeys.end() && a->second == b->second;
}

} // namespace

// Counts local frames on the metrics that drive the watchdogs, and drops remote camera frames
// whose id clashes with a local source. It then looks up the source, signals the frame and follows
// camera sizes. The metrics count before the lookup, so frames still count when the source is
// missing.
void YqRtcCallback::CallBackRenderVideoFrame(const std::string &userId, int streamType, TRTCVideoFrame *frame) {
    const bool local = userId.empty();
    if (local && streamType == 2) {
        Metric(kMetricScreen)->Inc();
    } else if (local && streamType == 0) {
        ArmCameraWatchdogOnce();
        Metric(kMetricVideo)->Inc();
    }
    const std::string name = FrameSourceName(userId, streamType);
    // Only remote camera frames need this check; remote sub-streams always go to the fixed source.
    if (!local && streamType == 0 && IsReservedSourceName(userId)) {
        YQ_LOG_WARN("<<< [直播间业务] TRTC视频数据回调丢弃[用户 %s 与本地源同名]", userId.c_str());
        return;
    }
    OBSSource source = LookUpSource(name);
    if (!source) {
        // A missing local source is ignored silently, while a missing remote source is logged on
        // every frame.
        if (!local) {
            YQ_LOG_ERROR("<<< [直播间业务] TRTC视频数据回调处理异常[OBS渲染源 %s 不存在]", userId.c_str());
        }
        return;
    }
    const auto [width, height] = SignalVideoData(source, frame);
    // Sizes are followed for local and remote camera streams only; screen sizes are never stored.
    if (streamType == 0) {
        FollowCameraSize(name, width, height, userId);
    }
}

// A layout pass is posted for every first frame of any stream type; the size is only logged.
void YqRtcCallback::onFirstVideoFrame(const char *userId, int streamType, unsigned width, unsigned height) {
    PostLayoutTask("YqRtcCallback::onFirstVideoFrame::UpdateScenesLayout");
    YQ_LOG_INFO("[TRTC] onFirstVideoFrame user_id = %s, stream_type = %d, size = %dx%d",
                userId != nullptr ? userId : "", streamType, static_cast<int>(width), static_cast<int>(height));
}

// Always returns 0 whatever the outcome. A success sets the metric to 0 and a failure adds one, so
// the metric counts consecutive failures.
int YqRtcCallback::CallBackProcessVideoFrame(unsigned width, unsigned height, const unsigned char *src,
                                             unsigned char *dst) {
    // Null buffers or a zero size are refused by the helper and count as a failure.
    const bool done = YqBeautyHelper::getInstance()->ProcVideoData(static_cast<int>(width), static_cast<int>(height),
                                                                   const_cast<unsigned char *>(src), dst);
    YqMetric *metric = Metric(kMetricBeauty);
    if (done) {
        metric->Set(0);
    } else {
        metric->Inc();
    }
    return 0;
}

// The "start_capture" key lets the stall check compare snapshots taken under the same key.
void YqRtcCallback::CallBackScreenCaptureStarted() {
    YQ_LOG_INFO("[TRTC] [ScreenCapture] CallBackScreenCaptureStarted");
    YqMetric *metric = Metric(kMetricScreen);
    metric->SetSchedule(&YqRtcCallback::LocalScreenCaptureSchedule);
    metric->SetKey(kKeyScreen, "start_capture");
    ScreenReport("start_screen_capture", "");
}

// Every reason resets the metric and is reported, but only reasons 1 to 3 reach the UI.
void YqRtcCallback::CallBackScreenCapturePaused(int reason) {
    YQ_LOG_INFO("[TRTC] [ScreenCapture] CallBackScreenCapturePaused, reason = %d", reason);
    Metric(kMetricScreen)->Reset();
    if (reason >= 1 && reason <= 3) {
        if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
            emit manager->sigScreenCapturePaused(reason);
        }
    }
    ScreenReport("trtc_paused_screen_capture", ReasonText(reason));
}

void YqRtcCallback::CallBackScreenCaptureResumed(int reason) {
    YQ_LOG_INFO("[TRTC] [ScreenCapture] CallBackScreenCaptureResumed, reason = %d", reason);
    YqMetric *metric = Metric(kMetricScreen);
    metric->SetSchedule(&YqRtcCallback::LocalScreenCaptureSchedule);
    // A snapshot taken before the pause carries "start_capture", so the first comparison after
    // resuming fails SameKey and counts as a change, not a stall.
    metric->SetKey(kKeyScreen, "resumed_capture");
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        emit manager->sigScreenCaptureResumed(reason);
    }
    ScreenReport("trtc_resumed_screen_capture", ReasonText(reason));
}

// The metric is reset for every reason. Only reasons 1 and 2 bring the window to the front, stop
// the shared content, show the message and report.
void YqRtcCallback::CallBackScreenCaptureStopped(int reason) {
    YQ_LOG_INFO("[TRTC] [ScreenCapture] CallBackScreenCaptureStopped, reason = %d", reason);
    Metric(kMetricScreen)->Reset();
    if (reason != 1 && reason != 2) {
        return;
    }
    if (YqBusinessManager *manager = YqBusinessManager::GetInstance()) {
        emit manager->sigBringWindowToFront();
        manager->AddOBSExecuteTask([] { YqPreviewLogic::GetInstance()->StopLocalRoomShared(true, true); }, "",
                                   YqCommonDef::TASK_EXEC_ROOM_ENTERED);
    }
    YqPreviewLogic::GetInstance()->ShowInfoMsgBox();
    ScreenReport("trtc_stop_screen_capture", ReasonText(reason));
}

// exchange(false) returns true only to the first caller after the flag is set, so concurrent frame
// threads set the key at most once per arming.
void YqRtcCallback::ArmCameraWatchdogOnce() {
    if (!m_bCameraArmPending.exchange(false)) {
        return;
    }
    Metric(kMetricVideo)->SetKey(kKeyLocalVideo, "capturing");
}

// Returns true when the key or the count changed, or when a stall was reported; returns false
// while nothing has changed for under 4 seconds. For example, the same key with a count of 120 at
// times 10 and 14 gives 4, which is not under 4, so the stall is reported.
bool YqRtcCallback::LocalScreenCaptureSchedule(const YqMetric::Anchor &last, const YqMetric::Anchor &current) {
    if (!SameKey(last, current, kKeyScreen) || last.nValue != current.nValue) {
        return true;
    }
    if (current.nTime - last.nTime < kStallSeconds) {
        return false;
    }
    YQ_LOG_INFO("[TRTC]辅流未收到回调");
    YqUtils::ALiveLinkReport("capture_error_report", "local_capture_black", {}, "");
    return true;
}

bool YqRtcCallback::LocalVideoSchedule(const YqMetric::Anchor &last, const YqMetric::Anchor &current) {
    if (!SameKey(last, current, kKeyLocalVideo) || last.nValue != current.nValue) {
        return true;
    }
    // A camera switched "off" is never treated as a stall.
    const auto camera = current.mapKeys.find(kKeyCameraSwitch);
    if (camera != current.mapKeys.end() && camera->second == "off") {
        return true;
    }
    if (current.nTime - last.nTime < kStallSeconds) {
        return false;
    }
    OBSSource source = LookUpSource(kLocalCamera);
    if (!source) {
        return false; // tried again on the next tick
    }
    // The placeholder is drawn before the stall is reported.
    OutputPlaceholder(source);
    YQ_LOG_INFO("[TRTC]主流未收到回调");
    YqUtils::ALiveLinkReport("camera_error_report", "local_camera_invalid", {}, "");
    return true;
}
