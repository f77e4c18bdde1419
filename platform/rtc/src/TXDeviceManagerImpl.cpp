/*
 * Implements the device manager over per-type device scripts held in the shared EngineWorld state.
 * Each interface method records its name and arguments first, then reads or changes that state
 * inside EngineWorld::With. Selecting a device and changing volume or mute become engine callbacks
 * through m_engine.Emit. The mic and speaker tests post periodic engine tasks that compute a level
 * from world state and pass it to m_engine.Dispatch. m_mutex guards the task ids, the camera test
 * flag and the camera parameters, and StopTests, also run by the destructor, cancels both periodic
 * tasks.
 */
#include "TXDeviceManagerImpl.h"

#include <algorithm>
#include <filesystem>

#include "CallFormat.h"
#include "EngineWorld.h"
#include "TRTCCloudImpl.h"
#include "TXDeviceCollectionImpl.h"
#include "TXDeviceInfoImpl.h"

namespace {

// Accepts types from the mic value through the camera value; s.devices is indexed by type only
// after this check or IsAudio passes.
bool IsKnown(TXMediaDeviceType type) {
    return type >= TXMediaDeviceTypeMic && type <= TXMediaDeviceTypeCamera;
}
bool IsAudio(TXMediaDeviceType type) {
    return type == TXMediaDeviceTypeMic || type == TXMediaDeviceTypeSpeaker;
}

// Each interface method calls this before validating its arguments, so rejected calls are recorded
// as well.
template <class... Args> void Record(const char *name, const Args &...args) {
    EngineWorld::Get().Record(callformat::Call(name, args...));
}

// The speaker test reports at this fixed period; it takes no interval argument.
constexpr int kSpeakerTestIntervalMs = 100;

} // namespace

TXDeviceManagerImpl::TXDeviceManagerImpl(TRTCCloudImpl &engine) : m_engine(engine) {}

TXDeviceManagerImpl::~TXDeviceManagerImpl() {
    StopTests();
}

ITXDeviceCollection *TXDeviceManagerImpl::getDevicesList(TXMediaDeviceType type) {
    Record("deviceManager.getDevicesList", type);
    if (!IsKnown(type)) {
        return nullptr;
    }
    // The lambda returns the device vector by value, so the collection is a snapshot that later
    // changes do not affect; the caller owns it and frees it with release.
    return new TXDeviceCollectionImpl(EngineWorld::Get().With([&](WorldState &s) { return s.devices[type].devices; }));
}

int TXDeviceManagerImpl::setCurrentDevice(TXMediaDeviceType type, const char *deviceId) {
    Record("deviceManager.setCurrentDevice", type, deviceId);
    if (!IsKnown(type) || deviceId == nullptr) {
        return -1;
    }
    // The first device whose id equals deviceId becomes current: with ids a, b, c and deviceId b,
    // current becomes 1.
    const bool found = EngineWorld::Get().With([&](WorldState &s) {
        auto &script = s.devices[type];
        for (size_t i = 0; i < script.devices.size(); ++i) {
            if (script.devices[i].id == deviceId) {
                script.current = static_cast<int>(i);
                return true;
            }
        }
        return false;
    });
    // -1 means an unknown type or a null id, -2 an id not in the list; nothing is emitted in
    // either case.
    if (!found) {
        return -2;
    }
    // The event lambda holds its own copy of the id rather than the caller's pointer.
    const std::string id = deviceId;
    m_engine.Emit(
        [id, type](ITRTCCloudCallback &cb) { cb.onDeviceChange(id.c_str(), type, TXMediaDeviceStateActive); });
    return 0;
}

ITXDeviceInfo *TXDeviceManagerImpl::getCurrentDevice(TXMediaDeviceType type) {
    Record("deviceManager.getCurrentDevice", type);
    if (!IsKnown(type)) {
        return nullptr;
    }
    return EngineWorld::Get().With([&](WorldState &s) -> ITXDeviceInfo * {
        const auto &script = s.devices[type];
        // A negative or past-the-end current index yields null instead of reading outside the
        // list; otherwise the caller owns the new info object.
        if (script.current < 0 || script.current >= static_cast<int>(script.devices.size())) {
            return nullptr;
        }
        const auto &device = script.devices[script.current];
        return new TXDeviceInfoImpl(device.name, device.id, device.properties);
    });
}

int TXDeviceManagerImpl::setCurrentDeviceVolume(TXMediaDeviceType type, uint32_t volume) {
    Record("deviceManager.setCurrentDeviceVolume", type, volume);
    if (!IsAudio(type)) {
        return -1;
    }
    // Volume is clamped to 100, so 150 is stored as 100, and ReportVolume then emits the stored
    // value.
    EngineWorld::Get().With([&](WorldState &s) { s.devices[type].volume = std::min<uint32_t>(volume, 100); });
    ReportVolume(type);
    return 0;
}

uint32_t TXDeviceManagerImpl::getCurrentDeviceVolume(TXMediaDeviceType type) {
    Record("deviceManager.getCurrentDeviceVolume", type);
    if (!IsAudio(type)) {
        return 0;
    }
    // Non-audio types read 0, the same as a real zero volume.
    return EngineWorld::Get().With([&](WorldState &s) { return s.devices[type].volume; });
}

int TXDeviceManagerImpl::setCurrentDeviceMute(TXMediaDeviceType type, bool mute) {
    Record("deviceManager.setCurrentDeviceMute", type, mute);
    if (!IsAudio(type)) {
        return -1;
    }
    EngineWorld::Get().With([&](WorldState &s) { s.devices[type].muted = mute; });
    ReportVolume(type);
    return 0;
}

bool TXDeviceManagerImpl::getCurrentDeviceMute(TXMediaDeviceType type) {
    Record("deviceManager.getCurrentDeviceMute", type);
    if (!IsAudio(type)) {
        return false;
    }
    return EngineWorld::Get().With([&](WorldState &s) { return s.devices[type].muted; });
}

int TXDeviceManagerImpl::enableFollowingDefaultAudioDevice(TXMediaDeviceType type, bool enable) {
    Record("deviceManager.enableFollowingDefaultAudioDevice", type, enable);
    if (!IsAudio(type)) {
        return -1;
    }
    // Only stored in world state; no event is emitted.
    EngineWorld::Get().With([&](WorldState &s) { s.devices[type].followDefault = enable; });
    return 0;
}

int TXDeviceManagerImpl::startCameraDeviceTest(TXView view) {
    Record("deviceManager.startCameraDeviceTest", view);
    // The camera test only sets a flag; a null view is rejected with -1.
    if (view == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cameraTest = true;
    return 0;
}

int TXDeviceManagerImpl::stopCameraDeviceTest() {
    Record("deviceManager.stopCameraDeviceTest");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cameraTest = false;
    return 0;
}

int TXDeviceManagerImpl::startMicDeviceTest(uint32_t interval) {
    Record("deviceManager.startMicDeviceTest", interval);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Cancelling first keeps at most one mic test running; the new task id replaces the old one.
    m_engine.CancelTask(m_micTestTask);
    // The task captures the engine by reference, not this, so its body never reaches the manager.
    TRTCCloudImpl &engine = m_engine;
    // Intervals below 10 ms are raised to 10: 0 becomes 10, 300 stays 300.
    m_micTestTask = m_engine.PostPeriodic(static_cast<int>(std::max<uint32_t>(interval, 10)), [&engine] {
        const uint32_t volume = EngineWorld::Get().With([](WorldState &s) {
            const auto &mic = s.devices[TXMediaDeviceTypeMic];
            // The world's voice volume entry is scaled by the mic volume percent: 80 at volume 50
            // reports 40, and a muted mic reports 0.
            return mic.muted ? 0u : s.voiceVolumes[""] * mic.volume / 100;
        });
        engine.Dispatch([volume](ITRTCCloudCallback &cb) { cb.onTestMicVolume(volume); });
    });
    return 0;
}

int TXDeviceManagerImpl::stopMicDeviceTest() {
    Record("deviceManager.stopMicDeviceTest");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine.CancelTask(m_micTestTask);
    m_micTestTask = 0;
    return 0;
}

int TXDeviceManagerImpl::startSpeakerDeviceTest(const char *filePath) {
    Record("deviceManager.startSpeakerDeviceTest", filePath);
    if (filePath == nullptr || *filePath == '\0') {
        return -1;
    }
    std::error_code error;
    // The error_code overload returns false instead of throwing, so a missing path and a failed
    // check both give -2.
    if (!std::filesystem::is_regular_file(filePath, error)) {
        return -2;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine.CancelTask(m_speakerTestTask);
    TRTCCloudImpl &engine = m_engine;
    // The step counter sits behind a shared pointer so every copy of the task lambda advances the
    // same count across periodic calls.
    auto step = std::make_shared<uint32_t>(0);
    m_speakerTestTask = m_engine.PostPeriodic(kSpeakerTestIntervalMs, [&engine, step] {
        // A tone that swells and fades, scaled by the speaker volume.
        const uint32_t level = 20 + (*step)++ % 8 * 10;
        // Level cycles 20, 30, ..., 90 and back to 20; at step 3 with speaker volume 50 it reports
        // 50 * 50 / 100 = 25.
        const uint32_t volume = EngineWorld::Get().With([level](WorldState &s) {
            const auto &speaker = s.devices[TXMediaDeviceTypeSpeaker];
            return speaker.muted ? 0u : level * speaker.volume / 100;
        });
        engine.Dispatch([volume](ITRTCCloudCallback &cb) { cb.onTestSpeakerVolume(volume); });
    });
    return 0;
}

int TXDeviceManagerImpl::stopSpeakerDeviceTest() {
    Record("deviceManager.stopSpeakerDeviceTest");
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine.CancelTask(m_speakerTestTask);
    m_speakerTestTask = 0;
    return 0;
}

void TXDeviceManagerImpl::setCameraCapturerParam(const TXCameraCaptureParam &params) {
    Record("deviceManager.setCameraCapturerParam", callformat::Field("mode", params.mode),
           callformat::Field("width", params.width), callformat::Field("height", params.height));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cameraParam = params;
}

// Returns a copy taken under the lock, so a reader never sees a parameter set half written by
// setCameraCapturerParam.
TXCameraCaptureParam TXDeviceManagerImpl::CameraParam() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cameraParam;
}

void TXDeviceManagerImpl::StopTests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_engine.CancelTask(m_micTestTask);
    m_engine.CancelTask(m_speakerTestTask);
    m_micTestTask = m_speakerTestTask = 0;
}

void TXDeviceManagerImpl::ReportVolume(TXMediaDeviceType type) {
    if (!IsAudio(type)) {
        return;
    }
    const size_t slot = type == TXMediaDeviceTypeMic ? 0 : 1;
    // Volume and mute are read in one locked call so the event carries a matching pair.
    const auto state = EngineWorld::Get().With(
        [slot](WorldState &s) { return std::make_pair(s.devices[slot].volume, s.devices[slot].muted); });
    // The mic reports a capture volume change, the speaker a playout volume change.
    m_engine.Emit([type, state](ITRTCCloudCallback &cb) {
        if (type == TXMediaDeviceTypeMic) {
            cb.onAudioDeviceCaptureVolumeChanged(state.first, state.second);
        } else {
            cb.onAudioDevicePlayoutVolumeChanged(state.first, state.second);
        }
    });
}
