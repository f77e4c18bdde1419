// The engine's room ticks: network quality and statistics once a period
// (scripted by tests through the control side) and the voice volumes.
#include "TRTCCloudImpl.h"

#include "CallFormat.h"
#include "EngineWorld.h"
#include "TRTCCloudHelpers.h"

#include <algorithm>

namespace {

using rtcstandin::ResolutionSize;

// Produces the in-room periodic callbacks. StatisticsTick builds network quality and statistics
// from the world's remote users, local engine state and running pumps, then lets the test script
// override the quality and whole stream lists. VolumeTick reports per-user voice volumes.
// StartRoomTicks posts both as periodic loop tasks, StopRoomTicks cancels them, and
// TickStatisticsNow posts one extra statistics tick. Scripted sequences advance once per
// statistics tick, and running byte totals accumulate in m_sentBytes and m_receivedBytes.
// kAudioBitrate is the audio bitrate reported for any stream with audio on.
constexpr uint32_t kAudioBitrate = 48;

// The step of a scripted sequence for this tick; the last step repeats.
template <class T> const T *ScriptStep(const std::vector<T> &steps, size_t &position) {
    if (steps.empty()) {
        return nullptr;
    }
    // For example, steps {a, b} give a, b, b, b and so on. The position keeps counting, and
    // clamping to the last index keeps it in range.
    const T *step = &steps[std::min(position, steps.size() - 1)];
    ++position;
    return step;
}

// What the test script says for one statistics tick.
struct ScriptedTick {
    // Each has-flag records whether that sequence was non-empty, so an empty sequence leaves the
    // computed value in place.
    bool hasQuality = false;
    int quality = 0;
    bool hasLocal = false;
    std::vector<RtcEngineStreamFigures> local;
    bool hasRemote = false;
    std::vector<RtcEngineStreamFigures> remote;
    uint32_t appCpu = 0;
    uint32_t systemCpu = 0;
};

ScriptedTick TakeScriptedTick() {
    // All three positions advance in one world access, so a tick consumes one step of every
    // non-empty sequence.
    return EngineWorld::Get().With([](WorldState &s) {
        ScriptedTick tick;
        if (const int *quality = ScriptStep(s.qualitySequence, s.qualityStep)) {
            tick.hasQuality = true;
            tick.quality = *quality;
        }
        if (const auto *local = ScriptStep(s.localFigures, s.localStep)) {
            tick.hasLocal = true;
            tick.local = *local;
        }
        if (const auto *remote = ScriptStep(s.remoteFigures, s.remoteStep)) {
            tick.hasRemote = true;
            tick.remote = *remote;
        }
        tick.appCpu = s.appCpu;
        tick.systemCpu = s.systemCpu;
        return tick;
    });
}

} // namespace

void TRTCCloudImpl::StartRoomTicks() {
    const int interval = EngineWorld::Get().With([](WorldState &s) { return s.statisticsIntervalMs; });
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // Cancelling before posting lets a repeated start replace the tasks instead of adding
    // duplicates.
    m_loop->Cancel(m_statisticsTask);
    m_statisticsTask = m_loop->PostPeriodic(interval, [this] { StatisticsTick(); });
    m_loop->Cancel(m_volumeTask);
    // A volume interval of 0 posts no volume task and stores 0 as its id.
    m_volumeTask =
        m_volumeInterval > 0 ? m_loop->PostPeriodic(static_cast<int>(m_volumeInterval), [this] { VolumeTick(); }) : 0;
}

void TRTCCloudImpl::StopRoomTicks() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_loop->Cancel(m_statisticsTask);
    m_loop->Cancel(m_volumeTask);
    m_statisticsTask = m_volumeTask = 0;
}

void TRTCCloudImpl::StatisticsTick() {
    const auto world = EngineWorld::Get().With(
        [](WorldState &s) { return std::make_tuple(s.networkQuality, s.remoteUsers, s.statisticsIntervalMs); });
    const auto &users = std::get<1>(world);
    std::vector<TRTCQualityInfo> remoteQuality;
    std::vector<TRTCRemoteStatistics> remoteStats;
    for (const auto &user : users) {
        // Every remote user is reported as good quality; only the local entry takes the scripted
        // or world quality.
        remoteQuality.push_back({user.id.c_str(), TRTCQuality_Good});
        TRTCRemoteStatistics stats;
        stats.userId = user.id.c_str();
        stats.width = user.video[0] ? static_cast<uint32_t>(user.width[0]) : 0;
        stats.height = user.video[0] ? static_cast<uint32_t>(user.height[0]) : 0;
        // A 50 ms frame interval gives 20 fps; an interval of 0 is clamped to 1 ms, giving 1000.
        stats.frameRate = user.video[0] ? 1000u / static_cast<uint32_t>(std::max(FrameInterval(), 1)) : 0;
        stats.videoBitrate = user.video[0] ? 500 : 0;
        stats.audioSampleRate = user.audio ? 48000 : 0;
        stats.audioBitrate = user.audio ? kAudioBitrate : 0;
        remoteStats.push_back(stats);
    }
    std::vector<TRTCLocalStatistics> localStats(1);
    TRTCStatistics statistics;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // Local audio counts as sent only when it is enabled, not muted and captured at a volume
        // above 0. Capture state 0 means capturing and 1 means not.
        const bool audio = m_localAudio && !m_localMuted && m_captureVolume > 0;
        localStats[0].audioSampleRate = m_localAudio ? 48000 : 0;
        localStats[0].audioBitrate = audio ? kAudioBitrate : 0;
        localStats[0].audioCaptureState = audio ? 0 : 1;
        localStats[0].streamType = TRTCVideoStreamTypeBig;
        uint32_t sentKbps = localStats[0].audioBitrate;
        {
            // m_pumpMutex is taken inside m_stateMutex here.
            std::lock_guard<std::mutex> pumps(m_pumpMutex);
            // Camera figures come from the encoder settings whenever a camera pump exists, even
            // while the world stalls its frames.
            if (m_cameraPump) {
                const auto size = ResolutionSize(m_encParam);
                localStats[0].width = static_cast<uint32_t>(size.first);
                localStats[0].height = static_cast<uint32_t>(size.second);
                localStats[0].frameRate = m_encParam.videoFps;
                localStats[0].videoBitrate = m_encParam.videoBitrate;
            }
            // The screen entry appears only while sharing runs, not while it is paused.
            if (m_screenPump && m_screenState == ScreenState::Running) {
                TRTCLocalStatistics screen;
                screen.streamType = TRTCVideoStreamTypeSub;
                screen.videoBitrate = 800;
                screen.frameRate = 10;
                localStats.push_back(screen);
            }
        }
        for (const auto &local : localStats) {
            sentKbps += local.videoBitrate;
        }
        const uint64_t intervalMs = static_cast<uint64_t>(std::get<2>(world));
        // Converts kbps to bytes over one interval. For example, 548 kbps for 2000 ms gives
        // 548*1000/8*2000/1000 = 137000 bytes.
        m_sentBytes += sentKbps * 1000 / 8 * intervalMs / 1000;
        // Each remote user in the world adds the same fixed rate to the received total.
        m_receivedBytes += remoteStats.size() * 548 * 1000 / 8 * intervalMs / 1000;
        statistics.sentBytes = m_sentBytes;
        statistics.receivedBytes = m_receivedBytes;
    }
    const ScriptedTick script = TakeScriptedTick();
    // A scripted list replaces the computed local list entirely, with only the stream type and
    // bitrates filled in.
    if (script.hasLocal) {
        localStats.clear();
        for (const auto &figures : script.local) {
            TRTCLocalStatistics entry;
            entry.streamType = figures.streamType;
            entry.videoBitrate = figures.videoBitrate;
            entry.audioBitrate = figures.audioBitrate;
            localStats.push_back(entry);
        }
    }
    if (script.hasRemote) {
        remoteStats.clear();
        for (const auto &figures : script.remote) {
            TRTCRemoteStatistics entry;
            entry.userId = figures.userId.c_str(); // lives in script until the dispatch below ends
            entry.streamType = figures.streamType;
            entry.videoBitrate = figures.videoBitrate;
            entry.audioBitrate = figures.audioBitrate;
            remoteStats.push_back(entry);
        }
    }
    statistics.upLoss = 0;
    statistics.downLoss = 1;
    statistics.appCpu = script.appCpu;
    statistics.systemCpu = script.systemCpu;
    statistics.rtt = 40;
    statistics.gatewayRtt = 8;
    // Empty arrays are passed as null pointers with size 0.
    statistics.localStatisticsArray = localStats.empty() ? nullptr : localStats.data();
    statistics.localStatisticsArraySize = static_cast<uint32_t>(localStats.size());
    statistics.remoteStatisticsArray = remoteStats.empty() ? nullptr : remoteStats.data();
    statistics.remoteStatisticsArraySize = static_cast<uint32_t>(remoteStats.size());

    // A scripted quality takes precedence over the world's networkQuality.
    const int quality = script.hasQuality ? script.quality : std::get<0>(world);
    // A null user id marks the local entry.
    TRTCQualityInfo local{nullptr, static_cast<TRTCQuality>(quality)};
    Dispatch([&](ITRTCCloudCallback &cb) {
        cb.onNetworkQuality(local, remoteQuality.empty() ? nullptr : remoteQuality.data(),
                            static_cast<uint32_t>(remoteQuality.size()));
    });
    Dispatch([&](ITRTCCloudCallback &cb) { cb.onStatistics(statistics); });
}

void TRTCCloudImpl::VolumeTick() {
    const auto world =
        EngineWorld::Get().With([](WorldState &s) { return std::make_pair(s.voiceVolumes, s.remoteUsers); });
    uint32_t localVolume = 0;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_localAudio && !m_localMuted) {
            // The local base volume is stored under the empty key, scaled by the capture volume as
            // a percent and capped at 100. Base 80 gives 40 at capture volume 50 and 100 at
            // capture volume 150.
            const auto it = world.first.find("");
            const uint32_t base = it == world.first.end() ? 0 : it->second;
            localVolume = std::min<uint32_t>(100, base * static_cast<uint32_t>(m_captureVolume) / 100);
        }
    }
    std::vector<TRTCVolumeInfo> entries;
    // The third field is 1 only for a volume above 10.
    entries.push_back({"", localVolume, localVolume > 10 ? 1u : 0u, 0});
    for (const auto &user : world.second) {
        // Users without audio are left out. A user with no scripted volume reports 0, and scripted
        // volumes are capped at 100.
        if (!user.audio) {
            continue;
        }
        const auto it = world.first.find(user.id);
        const uint32_t volume = it == world.first.end() ? 0 : std::min<uint32_t>(it->second, 100);
        entries.push_back({user.id.c_str(), volume, volume > 10 ? 1u : 0u, 0});
    }
    uint32_t total = 0;
    for (const auto &entry : entries) {
        // The total is the loudest entry, not a sum.
        total = std::max(total, entry.volume);
    }
    Dispatch([&](ITRTCCloudCallback &cb) {
        cb.onUserVoiceVolume(entries.data(), static_cast<uint32_t>(entries.size()), total);
    });
}

bool TRTCCloudImpl::TickStatisticsNow() {
    // Outside the room nothing is posted. Inside, the extra tick is a one-off task, and
    // m_statisticsTask is left as it is.
    if (!IsInRoom()) {
        return false;
    }
    m_loop->Post([this] { StatisticsTick(); });
    return true;
}
