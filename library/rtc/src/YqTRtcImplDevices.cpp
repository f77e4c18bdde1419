// The device lists, the current devices, their volumes and the device tests.
#include "YqTRtcImpl.h"
#include "YqTRtcText.h"

using yqrtc::Text;

namespace {

// Any type other than mic, speaker or camera maps to the engine's Unknown kind, which
// SetCurrentDeviceByIndex rejects before touching the engine.
TXMediaDeviceType DeviceKind(int type) {
    switch (type) {
    case DEVICE_TYPE_MIC:
        return TXMediaDeviceTypeMic;
    case DEVICE_TYPE_SPEAKER:
        return TXMediaDeviceTypeSpeaker;
    case DEVICE_TYPE_CAMERA:
        return TXMediaDeviceTypeCamera;
    default:
        return TXMediaDeviceTypeUnknown;
    }
}

bool IsAudioType(int type) {
    return type == DEVICE_TYPE_MIC || type == DEVICE_TYPE_SPEAKER;
}

} // namespace

// Any type other than mic or speaker falls back to the camera cache, so an unknown type reads and
// writes m_cameras.
std::vector<tagMediaDeviceInfo> &YqTRtcImpl::CachedList(int type) {
    switch (type) {
    case DEVICE_TYPE_MIC:
        return m_microphones;
    case DEVICE_TYPE_SPEAKER:
        return m_speakers;
    default:
        return m_cameras;
    }
}

// Each call queries the engine again, rewrites the shared cache under m_deviceListMutex and copies
// it into this thread's slot, so the returned pointer stays valid until the same thread asks for
// that slot again.
const std::vector<tagMediaDeviceInfo> *YqTRtcImpl::GetDeviceList(tagDeviceType type) {
    // Each thread reads its own copy: another thread's refresh never changes a
    // list a caller is reading.
    thread_local std::vector<tagMediaDeviceInfo> snapshots[3];
    // Non-audio types share the camera slot, which matches CachedList's fallback to the camera
    // list.
    const int slot = IsAudioType(type) ? static_cast<int>(type) : DEVICE_TYPE_CAMERA;
    std::lock_guard<std::mutex> lock(m_deviceListMutex);
    std::vector<tagMediaDeviceInfo> &list = CachedList(type);
    RefreshDeviceList(type, list);
    snapshots[slot] = list;
    return &snapshots[slot];
}

// Leaves the list empty when there is no device manager, no current device or no device
// collection, so a missing current device hides every device of that kind.
void YqTRtcImpl::RefreshDeviceList(tagDeviceType type, std::vector<tagMediaDeviceInfo> &list) {
    list.clear();
    if (m_deviceManager == nullptr) {
        return;
    }
    const TXMediaDeviceType kind = DeviceKind(type);
    ITXDeviceInfo *current = m_deviceManager->getCurrentDevice(kind);
    if (current == nullptr) {
        return;
    }
    // The name is copied into a std::string before release(), so nothing is read from current
    // after it is released.
    const std::string currentName = Text(current->getDeviceName());
    current->release();
    ITXDeviceCollection *devices = m_deviceManager->getDevicesList(kind);
    if (devices == nullptr) {
        return;
    }
    const uint32_t count = devices->getCount();
    for (uint32_t i = 0; i < count; ++i) {
        tagMediaDeviceInfo info;
        info.name = Text(devices->getDeviceName(i));
        info.id = Text(devices->getDevicePID(i));
        // Only cameras get properties; mic and speaker entries keep the default value.
        if (kind == TXMediaDeviceTypeCamera) {
            info.properties = Text(devices->getDeviceProperties(i));
        }
        info.type = type;
        // The position in the engine's collection, which SetCurrentDeviceByIndex later uses to
        // pick an entry from this cached list.
        info.index = static_cast<int>(i);
        // The current device is matched by name, not by ID, so two devices with the same name are
        // both marked current.
        info.isCurrent = info.name == currentName;
        list.push_back(std::move(info));
    }
    devices->release();
}

int YqTRtcImpl::SetCurrentDevice(tagDeviceType type, const char *deviceId) {
    if (m_deviceManager == nullptr || deviceId == nullptr) {
        return -1;
    }
    return m_deviceManager->setCurrentDevice(DeviceKind(type), deviceId);
}

// Reads the cache left by the last GetDeviceList for this type without refreshing it, so an index
// only matches that earlier list; negative or too-large indexes do nothing.
void YqTRtcImpl::SetCurrentDeviceByIndex(tagDeviceType type, int index) {
    if (m_deviceManager == nullptr || DeviceKind(type) == TXMediaDeviceTypeUnknown) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_deviceListMutex);
    const std::vector<tagMediaDeviceInfo> &list = CachedList(type);
    if (index >= 0 && index < static_cast<int>(list.size())) {
        m_deviceManager->setCurrentDevice(DeviceKind(type), list[static_cast<size_t>(index)].id.c_str());
    }
}

// Only mic and speaker have a volume; other types and a missing manager are ignored.
void YqTRtcImpl::SetCurrentDeviceVolume(tagDeviceType type, unsigned volume) {
    if (m_deviceManager != nullptr && IsAudioType(type)) {
        m_deviceManager->setCurrentDeviceVolume(DeviceKind(type), volume);
    }
}

// Returns 0 both for a missing manager or a non-audio type and for a real volume of zero.
unsigned YqTRtcImpl::GetCurrentDeviceVolume(tagDeviceType type) {
    if (m_deviceManager == nullptr || !IsAudioType(type)) {
        return 0;
    }
    return m_deviceManager->getCurrentDeviceVolume(DeviceKind(type));
}

void YqTRtcImpl::StartSpeakerTest(const char *audioFilePath) {
    // A null or empty path is ignored, as is a missing manager.
    if (m_deviceManager != nullptr && audioFilePath != nullptr && *audioFilePath != '\0') {
        m_deviceManager->startSpeakerDeviceTest(audioFilePath);
    }
}

void YqTRtcImpl::StopSpeakerTest() {
    if (m_deviceManager != nullptr) {
        m_deviceManager->stopSpeakerDeviceTest();
    }
}

void YqTRtcImpl::StartMicTest(unsigned intervalMs) {
    if (m_deviceManager != nullptr) {
        m_deviceManager->startMicDeviceTest(intervalMs);
    }
}

void YqTRtcImpl::StopMicTest() {
    if (m_deviceManager != nullptr) {
        m_deviceManager->stopMicDeviceTest();
    }
}

void YqTRtcImpl::StartCameraTest(void *view) {
    if (m_deviceManager != nullptr && view != nullptr) {
        m_deviceManager->startCameraDeviceTest(view);
    }
}

void YqTRtcImpl::StopCameraTest() {
    if (m_deviceManager != nullptr) {
        m_deviceManager->stopCameraDeviceTest();
    }
}

// When there is no manager or no current device, the result carries only the type, with an empty
// name and ID.
tagMediaDeviceInfo YqTRtcImpl::GetCurrentDevice(tagDeviceType type) {
    tagMediaDeviceInfo info;
    info.type = type;
    if (m_deviceManager == nullptr) {
        return info;
    }
    if (ITXDeviceInfo *current = m_deviceManager->getCurrentDevice(DeviceKind(type))) {
        info.name = Text(current->getDeviceName());
        info.id = Text(current->getDevicePID());
        current->release();
    }
    return info;
}

// Returns 0 without calling the engine for non-audio types or a missing manager; otherwise it
// returns the engine's result.
int YqTRtcImpl::EnableFollowingDefaultAudioDevice(tagDeviceType type, bool enable) {
    if (m_deviceManager == nullptr || !IsAudioType(type)) {
        return 0;
    }
    return m_deviceManager->enableFollowingDefaultAudioDevice(DeviceKind(type), enable);
}

void YqTRtcImpl::SetCameraCaptureParam(int mode, int width, int height) {
    if (m_deviceManager == nullptr) {
        return;
    }
    TXCameraCaptureParam params;
    // The integer mode is cast straight to the engine's capture mode enum with no mapping table.
    params.mode = static_cast<TXCameraCaptureMode>(mode);
    params.width = width;
    params.height = height;
    m_deviceManager->setCameraCapturerParam(params);
}
