#pragma once

#include <cstdint>
#include <mutex>

#include "ITXDeviceManager.h"

class TRTCCloudImpl;

// The engine's device manager over the scripted devices of the world; device
// and volume changes are reported as engine events.
class TXDeviceManagerImpl : public ITXDeviceManager {
public:
    explicit TXDeviceManagerImpl(TRTCCloudImpl &engine);
    ~TXDeviceManagerImpl() override;

    ITXDeviceCollection *getDevicesList(TXMediaDeviceType type) override;
    int setCurrentDevice(TXMediaDeviceType type, const char *deviceId) override;
    ITXDeviceInfo *getCurrentDevice(TXMediaDeviceType type) override;
    int setCurrentDeviceVolume(TXMediaDeviceType type, uint32_t volume) override;
    uint32_t getCurrentDeviceVolume(TXMediaDeviceType type) override;
    int setCurrentDeviceMute(TXMediaDeviceType type, bool mute) override;
    bool getCurrentDeviceMute(TXMediaDeviceType type) override;
    int enableFollowingDefaultAudioDevice(TXMediaDeviceType type, bool enable) override;
    int startCameraDeviceTest(TXView view) override;
    int stopCameraDeviceTest() override;
    int startMicDeviceTest(uint32_t interval) override;
    int stopMicDeviceTest() override;
    int startSpeakerDeviceTest(const char *filePath) override;
    int stopSpeakerDeviceTest() override;
    void setCameraCapturerParam(const TXCameraCaptureParam &params) override;

    TXCameraCaptureParam CameraParam();
    // Stops the periodic test reports; the engine calls it before it goes.
    void StopTests();

private:
    void ReportVolume(TXMediaDeviceType type);

    TRTCCloudImpl &m_engine;
    std::mutex m_mutex;
    TXCameraCaptureParam m_cameraParam;
    uint64_t m_micTestTask = 0;
    uint64_t m_speakerTestTask = 0;
    bool m_cameraTest = false;
};
