/*
 * Gives test code control over the scripted world that the engine simulates, and a view into what
 * the engine did. Most setters only change WorldState inside EngineWorld::Get().With, which hands
 * back its lambda's result. Changes the engine must react to, such as users, streams and devices,
 * update the world first. Only when something actually changed do they notify the engine found
 * through EngineRegistry::WithEngine. Those engine events are queued on its event loop, so a
 * caller uses WaitIdle or WaitForCall before checking what arrived.
 */
#include "RtcEngineControl.h"

#include <algorithm>

#include "EngineRegistry.h"
#include "EngineWorld.h"
#include "TRTCCloudImpl.h"

namespace {

// True only for device types from microphone through camera, the range used to index
// WorldState::devices; every device setter and query here returns early or empty for any other
// value.
bool ValidType(int type) {
    return type >= TXMediaDeviceTypeMic && type <= TXMediaDeviceTypeCamera;
}
// Maps a stream type to its slot in a remote user's video, width and height arrays: the sub stream
// goes to slot 2, and every other type, the small stream included, shares slot 0.
int StreamSlot(int streamType) {
    return streamType == TRTCVideoStreamTypeSub ? 2 : 0;
}

} // namespace

void RtcEngineControl::Reset() {
    EngineWorld::Get().Reset();
}

std::vector<std::string> RtcEngineControl::Calls() {
    return EngineWorld::Get().Calls();
}

void RtcEngineControl::ClearCalls() {
    EngineWorld::Get().ClearCalls();
}

// Keeps only the logged calls whose text begins with prefix, in log order; compare is nonzero for
// calls shorter than the prefix, so those are dropped, and an empty prefix keeps every call.
std::vector<std::string> RtcEngineControl::CallsStartingWith(const std::string &prefix) {
    std::vector<std::string> calls = Calls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [&](const std::string &call) { return call.compare(0, prefix.size(), prefix) != 0; }),
                calls.end());
    return calls;
}

bool RtcEngineControl::WaitForCall(const std::string &prefix, int timeoutMs) {
    return EngineWorld::Get().WaitForCall(prefix, timeoutMs);
}

// The event goes through Emit, so receivers get it later on the event thread, not during this
// call; the result is whatever WithEngine reports.
bool RtcEngineControl::PostEvent(std::function<void(ITRTCCloudCallback &)> fn) {
    return EngineRegistry::WithEngine([&](TRTCCloudImpl &engine) { engine.Emit(std::move(fn)); });
}

// The loop is copied out of the WithEngine callback so the wait runs after that callback has
// returned; with no engine the pointer stays empty and the result is false.
bool RtcEngineControl::WaitIdle(int timeoutMs) {
    std::shared_ptr<EngineEventLoop> loop;
    EngineRegistry::WithEngine([&](TRTCCloudImpl &engine) { loop = engine.Loop(); });
    return loop && loop->WaitIdle(timeoutMs);
}

void RtcEngineControl::SetEnterRoomDelay(int ms) {
    // Negative delays are stored as 0, so -50 becomes 0.
    EngineWorld::Get().With([ms](WorldState &s) { s.enterRoomDelayMs = std::max(ms, 0); });
}

void RtcEngineControl::SetEnterRoomFailure(int code) {
    EngineWorld::Get().With([code](WorldState &s) { s.enterRoomFailure = code; });
}

void RtcEngineControl::SetRequiredUserSig(const std::string &sig) {
    EngineWorld::Get().With([&](WorldState &s) { s.requiredUserSig = sig; });
}

// Stays false when WithEngine does not run the callback.
bool RtcEngineControl::IsInRoom() {
    bool inRoom = false;
    EngineRegistry::WithEngine([&](TRTCCloudImpl &engine) { inRoom = engine.IsInRoom(); });
    return inRoom;
}

void RtcEngineControl::SetFrameInterval(int ms) {
    // Intervals below 1 ms are stored as 1, so 0 or -10 both become 1.
    EngineWorld::Get().With([ms](WorldState &s) { s.frameIntervalMs = std::max(ms, 1); });
}

void RtcEngineControl::SetScreenSize(int width, int height) {
    EngineWorld::Get().With([=](WorldState &s) {
        s.screenWidth = width;
        s.screenHeight = height;
    });
}

void RtcEngineControl::EndScreenCapture(int reason) {
    EngineRegistry::WithEngine([reason](TRTCCloudImpl &engine) { engine.EndScreenCapture(reason); });
}

// A duplicate id changes nothing and sends no event; the engine is told only after the user is in
// the world and only when With reported the insertion.
void RtcEngineControl::AddRemoteUser(const std::string &userId) {
    const bool added = EngineWorld::Get().With([&](WorldState &s) {
        if (s.FindUser(userId) != nullptr) {
            return false;
        }
        RemoteUserScript user;
        user.id = userId;
        s.remoteUsers.push_back(user);
        return true;
    });
    if (added) {
        EngineRegistry::WithEngine([&](TRTCCloudImpl &engine) { engine.OnRemoteUserEntered(userId); });
    }
}

void RtcEngineControl::RemoveRemoteUser(const std::string &userId, int reason) {
    // Removes every entry with this id and compares sizes to learn whether any existed; an unknown
    // id sends no leave event.
    const bool removed = EngineWorld::Get().With([&](WorldState &s) {
        const auto before = s.remoteUsers.size();
        s.remoteUsers.erase(std::remove_if(s.remoteUsers.begin(), s.remoteUsers.end(),
                                           [&](const RemoteUserScript &user) { return user.id == userId; }),
                            s.remoteUsers.end());
        return before != s.remoteUsers.size();
    });
    if (removed) {
        EngineRegistry::WithEngine([&](TRTCCloudImpl &engine) { engine.OnRemoteUserLeft(userId, reason); });
    }
}

void RtcEngineControl::SetRemoteVideo(const std::string &userId, int streamType, bool available, int width,
                                      int height) {
    // Unknown users are ignored with no event. A known user reports a change even when the values
    // are the same, so the event is sent again. Width and height are kept per slot, so a
    // small-stream change overwrites the main stream's figures in slot 0.
    const bool changed = EngineWorld::Get().With([&](WorldState &s) {
        RemoteUserScript *user = s.FindUser(userId);
        if (user == nullptr) {
            return false;
        }
        const int slot = StreamSlot(streamType);
        user->video[slot] = available;
        user->width[slot] = width;
        user->height[slot] = height;
        return true;
    });
    if (changed) {
        // The engine receives the slot, 0 or 2, not the stream type passed in.
        EngineRegistry::WithEngine(
            [&](TRTCCloudImpl &engine) { engine.OnRemoteVideoChanged(userId, StreamSlot(streamType), available); });
    }
}

void RtcEngineControl::SetRemoteAudio(const std::string &userId, bool available) {
    const bool changed = EngineWorld::Get().With([&](WorldState &s) {
        RemoteUserScript *user = s.FindUser(userId);
        if (user != nullptr) {
            user->audio = available;
        }
        // Any known user counts as changed, even if the flag already had this value, so the event
        // is repeated.
        return user != nullptr;
    });
    if (changed) {
        EngineRegistry::WithEngine([&](TRTCCloudImpl &engine) { engine.OnRemoteAudioChanged(userId, available); });
    }
}

// Replaces the whole list and sends no device events. An out-of-range current index means no
// current device: with three devices, an index of 3 or -1 both store -1.
void RtcEngineControl::SetDevices(int type, const std::vector<RtcEngineDevice> &devices, int currentIndex) {
    if (!ValidType(type)) {
        return;
    }
    EngineWorld::Get().With([&](WorldState &s) {
        s.devices[type].devices = devices;
        s.devices[type].current =
            currentIndex >= 0 && currentIndex < static_cast<int>(devices.size()) ? currentIndex : -1;
    });
}

// The device is appended without moving the current index, and an Add event is sent for every
// valid type, even if the id is already listed.
void RtcEngineControl::AddDevice(int type, const RtcEngineDevice &device) {
    if (!ValidType(type)) {
        return;
    }
    EngineWorld::Get().With([&](WorldState &s) { s.devices[type].devices.push_back(device); });
    EngineRegistry::WithEngine(
        [&](TRTCCloudImpl &engine) { engine.OnDeviceChanged(device.id, type, TXMediaDeviceStateAdd); });
}

void RtcEngineControl::RemoveDevice(int type, const std::string &id) {
    if (!ValidType(type)) {
        return;
    }
    // A removed current audio device hands over to the first remaining one
    // while the engine follows the system default.
    std::string newCurrent;
    // Only the first device with this id is removed. Trace: devices [a, b, c] with current 2 (c);
    // removing a shifts c to index 1, so current drops to 1 and still names c. Removing the
    // current device leaves current at -1, or at 0 when followDefault is set, the type isn't the
    // camera and a device remains.
    const bool removed = EngineWorld::Get().With([&](WorldState &s) {
        auto &script = s.devices[type];
        for (size_t i = 0; i < script.devices.size(); ++i) {
            if (script.devices[i].id != id) {
                continue;
            }
            const bool wasCurrent = script.current == static_cast<int>(i);
            script.devices.erase(script.devices.begin() + static_cast<long>(i));
            if (wasCurrent) {
                const bool follow = type != TXMediaDeviceTypeCamera && script.followDefault && !script.devices.empty();
                script.current = follow ? 0 : -1;
                if (follow) {
                    newCurrent = script.devices[0].id;
                }
            } else if (script.current > static_cast<int>(i)) {
                --script.current;
            }
            return true;
        }
        return false;
    });
    // An unknown id sends no events.
    if (!removed) {
        return;
    }
    // The Remove event is queued first, then the Active event for the new current device.
    EngineRegistry::WithEngine([&](TRTCCloudImpl &engine) {
        engine.OnDeviceChanged(id, type, TXMediaDeviceStateRemove);
        if (!newCurrent.empty()) {
            engine.OnDeviceChanged(newCurrent, type, TXMediaDeviceStateActive);
        }
    });
}

// Returns an empty string for an invalid type or when no device is current.
std::string RtcEngineControl::CurrentDeviceId(int type) {
    if (!ValidType(type)) {
        return std::string();
    }
    return EngineWorld::Get().With([type](WorldState &s) {
        const auto &script = s.devices[type];
        return script.current >= 0 ? script.devices[script.current].id : std::string();
    });
}

// One volume per user; a later call replaces the earlier value.
void RtcEngineControl::SetVoiceVolume(const std::string &userId, uint32_t volume) {
    EngineWorld::Get().With([&](WorldState &s) { s.voiceVolumes[userId] = volume; });
}

void RtcEngineControl::SetNetworkQuality(int quality) {
    EngineWorld::Get().With([quality](WorldState &s) { s.networkQuality = quality; });
}

// Intervals below 1 ms are stored as 1.
void RtcEngineControl::SetStatisticsInterval(int ms) {
    EngineWorld::Get().With([ms](WorldState &s) { s.statisticsIntervalMs = std::max(ms, 1); });
}

void RtcEngineControl::SetSpeedTest(const RtcEngineSpeedTestScript &script) {
    EngineWorld::Get().With([&](WorldState &s) { s.speedTest = script; });
}

// Stays -1 when there is no engine.
int RtcEngineControl::AudioCaptureVolume() {
    int volume = -1;
    EngineRegistry::WithEngine([&](TRTCCloudImpl &engine) { volume = engine.CaptureVolume(); });
    return volume;
}

// The step restarts at 0, so a new sequence plays from its first entry.
void RtcEngineControl::SetNetworkQualitySequence(const std::vector<int> &qualities) {
    EngineWorld::Get().With([&](WorldState &s) {
        s.qualitySequence = qualities;
        s.qualityStep = 0;
    });
}

// Each inner vector is one tick's set of figures; the step restarts at 0 so playback begins with
// the first.
void RtcEngineControl::SetLocalStatistics(const std::vector<std::vector<RtcEngineStreamFigures>> &ticks) {
    EngineWorld::Get().With([&](WorldState &s) {
        s.localFigures = ticks;
        s.localStep = 0;
    });
}

// Same as the local figures: replaced whole, with playback restarting at the first tick.
void RtcEngineControl::SetRemoteStatistics(const std::vector<std::vector<RtcEngineStreamFigures>> &ticks) {
    EngineWorld::Get().With([&](WorldState &s) {
        s.remoteFigures = ticks;
        s.remoteStep = 0;
    });
}

void RtcEngineControl::SetCpu(uint32_t appCpu, uint32_t systemCpu) {
    EngineWorld::Get().With([=](WorldState &s) {
        s.appCpu = appCpu;
        s.systemCpu = systemCpu;
    });
}

// True only if the engine exists, TickStatisticsNow returned true and the loop then went idle
// within timeoutMs; WaitIdle is skipped when nothing was posted.
bool RtcEngineControl::TickStatistics(int timeoutMs) {
    bool posted = false;
    EngineRegistry::WithEngine([&](TRTCCloudImpl &engine) { posted = engine.TickStatisticsNow(); });
    return posted && WaitIdle(timeoutMs);
}

void RtcEngineControl::StallLocalVideo(bool stalled) {
    EngineWorld::Get().With([stalled](WorldState &s) { s.localVideoStalled = stalled; });
    // A frame under way is delivered before this returns.
    std::lock_guard<std::mutex> frameLock(EngineWorld::Get().CameraFrameMutex());
}

void RtcEngineControl::PauseScreenCaptureBySystem(int reason) {
    EngineRegistry::WithEngine([reason](TRTCCloudImpl &engine) { engine.SystemPauseScreenCapture(reason); });
}

void RtcEngineControl::ResumeScreenCaptureBySystem(int reason) {
    EngineRegistry::WithEngine([reason](TRTCCloudImpl &engine) { engine.SystemResumeScreenCapture(reason); });
}

// Keyed by user id and the stream type as passed, not its slot; a stream with no delivered frames
// reads 0.
uint64_t RtcEngineControl::DeliveredFrames(const std::string &userId, int streamType) {
    return EngineWorld::Get().With([&](WorldState &s) {
        const auto it = s.deliveredFrames.find({userId, streamType});
        return it == s.deliveredFrames.end() ? uint64_t(0) : it->second;
    });
}
