// Network quality in windows of ten samples and the three push-stream health
// watches of the RTC router. The events only copy and post; every piece of
// state here is touched by RTC queue tasks alone, one at a time.
#include "YqRtcCallback.h"

#include "Cache.h"
#include "YqBusinessManager.h"
#include "YqLogDef.h"
#include "YqPreviewLogic.h"
#include "YqRoomLogic.h"
#include "YqUtils.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace {

// Samples per window; NetworkQualityTask scores and clears the window only once it holds this
// many.
constexpr size_t kWindowSize = 10;
// After this many scored windows, the recovery checks run and both the period total and the window
// count start again from zero.
constexpr int kWindowsPerPeriod = 3;
constexpr int kWeakQuality = 3; // qualities above this are weak
// A single window scoring at least this sets the short-weak flag and reports it.
constexpr int kShortWeakScore = 10;
// A period total of at least this, summed over up to three windows, sets the long-weak flag.
constexpr int kLongWeakScore = 30;
// Only the system CPU is clamped to this before it is signalled; the app CPU goes out unchanged.
constexpr unsigned kMaxCpu = 100;

YqBusinessManager *Manager() {
    return YqBusinessManager::GetInstance();
}

// One report in the "startLive:trtc" group, with the score sent as decimal text under
// report_content.
void NetReport(const char *key, int content) {
    YqUtils::ALiveLinkReport("startLive:trtc", key, {{"report_content", std::to_string(content)}}, "");
}

// The engine's remote entries point at user ids that live only during the
// event; the copies point at process-lifetime copies of those ids instead.
const char *KeptUserId(const char *userId) {
    if (userId == nullptr) {
        return nullptr;
    }
    // The set grows by one entry per distinct id and is never pruned. A duplicate id gets back the
    // element already stored, so the same pointer is returned each time. Set elements are never
    // moved or changed, so each pointer stays valid. The mutex guards the set against concurrent
    // callers.
    static std::mutex mutex;
    static std::set<std::string> ids;
    std::lock_guard<std::mutex> lock(mutex);
    return ids.insert(userId).first->c_str();
}

} // namespace

// Only posts the sample to the RTC queue. With no manager the sample is dropped and never enters a
// window.
void YqRtcCallback::CallBackNetworkQuality(int quality) {
    if (YqBusinessManager *manager = Manager()) {
        manager->AddRtcExecuteTask([this, quality] { NetworkQualityTask(quality); }, "", YqCommonDef::TASK_EXEC_ALWAYS);
    }
}

// Each sample above 3 adds (sample - 3) to its window's score. For example, a window holding four
// 3 times and six twice scores 3*1 + 2*3 = 9, which stays under the short-weak mark of 10. The
// per-sample UI signal goes out before any windowing.
void YqRtcCallback::NetworkQualityTask(int quality) {
    YqBusinessManager *manager = Manager();
    if (manager != nullptr) {
        emit manager->sigRtcUpdateNetworkQuality(quality);
    }
    m_qualityWindow.push_back(quality);
    if (m_qualityWindow.size() < kWindowSize) {
        return;
    }
    // Samples at 3 or below never enter the map, so a clean window yields an empty map, a score of
    // 0 and empty detail text.
    std::map<int, int> weakCounts; // ascending by quality, for the detail text
    for (const int sample : m_qualityWindow) {
        if (sample > kWeakQuality) {
            ++weakCounts[sample];
        }
    }
    // Cleared before the score is used, so the next call starts a fresh window whatever the
    // outcome below.
    m_qualityWindow.clear();
    int windowScore = 0;
    std::string detail;
    for (const auto &[value, count] : weakCounts) {
        windowScore += count * (value - kWeakQuality);
        detail += "quality:" + std::to_string(value) + " times:" + std::to_string(count) + "; ";
    }
    m_nWeakScore += windowScore;
    // This fires for every window that reaches the mark, even while the flag is already set.
    if (windowScore >= kShortWeakScore) {
        m_bShortWeak = true;
        NetReport("trtc_net_weak", windowScore);
        YQ_LOG_INFO("[Net] 短时间弱网: %s", detail.c_str());
    }
    // The total is checked after each window, so once it reaches 30 each remaining window of the
    // period reports again.
    if (m_nWeakScore >= kLongWeakScore) {
        m_bLongWeak = true;
        NetReport("trtc_net_bad", m_nWeakScore);
        YQ_LOG_INFO("[Net] 长时间弱网");
    }
    // Recovery is tested only here, at period end, against the period total and the last window
    // alone. For example, windows of 12, 12 and 8 set short weak twice and reach a total of 32,
    // which sets long weak on the third window. Long weak then stays set, because 32 is not below
    // 30. Short weak recovers, because 8 is below 10.
    if (++m_nWindowCount == kWindowsPerPeriod) {
        if (m_nWeakScore < kLongWeakScore && m_bLongWeak) {
            m_bLongWeak = false;
            NetReport("trtc_net_bad_recovery", m_nWeakScore);
        }
        if (m_bShortWeak && windowScore < kShortWeakScore) {
            m_bShortWeak = false;
            NetReport("trtc_net_weak_recovery", windowScore);
            YQ_LOG_INFO("[Net] 短时间弱网恢复");
        }
        m_nWeakScore = 0;
        m_nWindowCount = 0;
    }
    // Emitted once per completed window, carrying that window's score; the score is 0 when no
    // sample was weak.
    if (manager != nullptr) {
        emit manager->sigRtcNetworkQualityNotGood(windowScore);
    }
}

// Copies the engine's arrays into a report and posts it. Nothing is posted without a manager,
// without local entries, or outside an entered room. The unnamed count is ignored.
void YqRtcCallback::CallBackStatistics(unsigned appCpu, unsigned systemCpu, const YqRtcNetworkStatistics *network,
                                       unsigned, unsigned localCount, const YqLocalStatistics *local,
                                       unsigned remoteCount, const YqRemoteStatistics *remote) {
    YqBusinessManager *manager = Manager();
    YqRoomLogic *room = YqRoomLogic::GetInstance();
    if (manager == nullptr || local == nullptr || localCount == 0 || room == nullptr || !room->GetEnterRoomFlag()) {
        return;
    }
    StatisticsReport report;
    report.appCpu = appCpu;
    report.systemCpu = systemCpu;
    // Without network figures, the report keeps its default-constructed network member.
    if (network != nullptr) {
        report.network = *network;
    }
    report.local.reserve(static_cast<int>(localCount));
    for (unsigned i = 0; i < localCount; ++i) {
        report.local.push_back(local[i]);
    }
    // A null remote array gives an empty remote list whatever remoteCount says.
    if (remote != nullptr) {
        report.remote.reserve(static_cast<int>(remoteCount));
        for (unsigned i = 0; i < remoteCount; ++i) {
            YqRemoteStatistics entry = remote[i];
            // The id is swapped for the kept copy, so the report can outlive the engine event.
            entry.userId = KeptUserId(entry.userId);
            report.remote.push_back(entry);
        }
    }
    // The report is captured by value, so the queued task owns its copies.
    manager->AddRtcExecuteTask([this, report] { StatisticsTask(report); }, "", YqCommonDef::TASK_EXEC_ALWAYS);
}

// Emits the figures first, then feeds the three watches from the local entries, then checks each
// watch. Only the first local entry feeds the audio watch. Entries of type 0 feed the camera watch
// and type 2 the screen watch; other types feed none. Several entries of one type each update that
// watch.
void YqRtcCallback::StatisticsTask(const StatisticsReport &report) {
    if (YqBusinessManager *manager = Manager()) {
        emit manager->sigUpdateStatistics(report.appCpu, std::min(report.systemCpu, kMaxCpu), report.network);
        emit manager->sigUpdateMediaStatistics(report.local, report.remote);
    }
    for (int i = 0; i < report.local.size(); ++i) {
        const YqLocalStatistics &entry = report.local[i];
        // A watch is fed only while it allows checking.
        if (i == 0 && m_audioStatistics.CanCheck()) {
            m_audioStatistics.Update(entry.audioBitrate, YqStreamStatistics::kAudioMode, 0);
        }
        YqStreamStatistics *watch = entry.streamType == 0   ? &m_cameraStatistics
                                    : entry.streamType == 2 ? &m_screenStatistics
                                                            : nullptr;
        if (watch != nullptr && watch->CanCheck()) {
            watch->Update(entry.videoBitrate, 1, 0);
        }
    }
    // The checks run after every update, so they see the counts from this report.
    CheckAudioWatch(report);
    CheckVideoWatch(report, 1);
    CheckVideoWatch(report, 2);
}

// When the audio watch is abnormal and checkable, it alarms only if the cached microphone state is
// active. The error view is skipped while the network is flagged weak, but the warning is still
// logged. The count is reset in both cases, so an inactive microphone simply restarts the count.
void YqRtcCallback::CheckAudioWatch(const StatisticsReport &report) {
    YqStreamStatistics &watch = m_audioStatistics;
    if (watch.IsAbnormal()) {
        // Abnormal but not checkable: this returns without resetting, so the count is kept.
        if (!watch.CanCheck()) {
            return;
        }
        if (Cache::GetInstance()->GetBool("YqDeviceInfoCache.bMicphoneActive")) {
            watch.SetAlarmed(true);
            if (!NetworkFlaggedWeak()) {
                if (YqBusinessManager *manager = Manager()) {
                    emit manager->sigShowPushStreamErrorView(PUSH_STREAM_ERROR_AUDIO);
                }
            }
            YQ_LOG_WARN("[TRTC]音频捕获码率连续超过5次为0，异常提示...");
        }
        watch.ResetCount();
        return;
    }
    // Recovery needs at least one local entry; with an empty list the alarm stays set.
    if (watch.IsAlarmed() && !report.local.isEmpty() && report.local.front().audioBitrate != 0) {
        watch.SetAlarmed(false);
        if (YqBusinessManager *manager = Manager()) {
            emit manager->sigPushStreamRecovery(PUSH_STREAM_AUDIO);
        }
    }
}

// kind 1: camera main stream (entries of type 0); kind 2: screen sub-stream
// (entries of type 2).
void YqRtcCallback::CheckVideoWatch(const StatisticsReport &report, int kind) {
    // Kind 1 uses the camera watch and entries of type 0; any other kind uses the screen watch and
    // entries of type 2.
    YqStreamStatistics &watch = kind == 1 ? m_cameraStatistics : m_screenStatistics;
    const uint32_t streamType = kind == 1 ? 0 : 2;
    if (watch.IsAbnormal()) {
        if (!watch.CanCheck()) {
            return;
        }
        const YqCommonDef::_ROOM_SHARED_CACHE shared = YqPreviewLogic::GetInstance()->GetRoomSharedState();
        // The alarm is raised only when the room's shared state says this stream is being pushed.
        if (kind == 1 ? shared.bVideoMainStreamPush : shared.bVideoSubStreamPush) {
            // Unlike the audio watch, this one switches checking off when it alarms, so
            // StatisticsTask stops feeding it until checking is enabled again.
            watch.SetCheckEnabled(false);
            watch.SetAlarmed(true);
            if (!NetworkFlaggedWeak()) {
                if (YqBusinessManager *manager = Manager()) {
                    // The kind is cast straight to the error type, so the enum's camera and screen
                    // values must be 1 and 2.
                    emit manager->sigShowPushStreamErrorView(static_cast<_PUSH_STREAM_ERROR_TYPE>(kind));
                }
            }
            if (kind == 1) {
                YQ_LOG_WARN("[TRTC]摄像头主流码率连续超过5次为0，异常提示...");
            } else {
                YQ_LOG_WARN("[TRTC]屏幕共享辅流码率连续超过5次为0，异常提示...");
            }
        }
        watch.ResetCount();
        return;
    }
    // The alarm clears when any entry of the type has a nonzero bitrate, or when no entry of the
    // type exists at all. For example, camera entries at 0 and 500 count as flowing, and a list
    // with no type-0 entries also counts as recovered.
    bool anyOfType = false;
    bool flowing = false;
    for (const YqLocalStatistics &entry : report.local) {
        if (entry.streamType != streamType) {
            continue;
        }
        anyOfType = true;
        if (entry.videoBitrate != 0) {
            flowing = true;
            break;
        }
    }
    if ((flowing || !anyOfType) && watch.IsAlarmed()) {
        watch.SetAlarmed(false);
        if (YqBusinessManager *manager = Manager()) {
            // The kind is cast straight to the stream type, so the enum values must match 1 and 2.
            emit manager->sigPushStreamRecovery(static_cast<_PUSH_STREAM_TYPE>(kind));
        }
    }
}
