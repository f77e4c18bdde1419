/*
 * Declares the abstract device-manager interface and the device, state and camera-capture types it
 * works with. Callers get device lists and device records from the manager as interface pointers.
 * Each returned object is queried through its virtual getters and then given back through
 * release(). The protected destructors mean these objects can't be deleted through the interface
 * pointers, so release() is the only way to end them.
 */
#pragma once

// The engine's device manager: microphones, speakers and cameras, their
// current choice, volumes and tests. Objects it hands out are released by
// the receiver through release().

#include <cstdint>

#include "TRTCTypeDef.h"

// Mic, speaker and camera (0 to 2) index the three-entry device tables of the scripted world;
// Unknown (-1) has no table entry.
enum TXMediaDeviceType {
    TXMediaDeviceTypeUnknown = -1,
    TXMediaDeviceTypeMic = 0,
    TXMediaDeviceTypeSpeaker = 1,
    TXMediaDeviceTypeCamera = 2,
};

enum TXMediaDeviceState {
    TXMediaDeviceStateAdd = 0,
    TXMediaDeviceStateRemove = 1,
    TXMediaDeviceStateActive = 2,
};

enum TXCameraCaptureMode {
    TXCameraResolutionStrategyAuto = 0,
    TXCameraResolutionStrategyPerformance = 1,
    TXCameraResolutionStrategyHighQuality = 2,
    TXCameraCaptureManual = 3,
};

struct TXCameraCaptureParam {
    TXCameraCaptureMode mode = TXCameraResolutionStrategyAuto;
    int width = 640;
    int height = 360;
};

// One device's name, id and property text.
class ITXDeviceInfo {
public:
    virtual const char *getDeviceName() = 0;
    virtual const char *getDevicePID() = 0;
    virtual const char *getDeviceProperties() = 0;
    virtual void release() = 0;

protected:
    // Protected, so `delete` on an ITXDeviceInfo pointer does not compile outside implementations;
    // release() must be used.
    virtual ~ITXDeviceInfo() = default;
};

// Entries are addressed by index from 0 to getCount()-1; each getter returns one text of that
// entry.
class ITXDeviceCollection {
public:
    virtual uint32_t getCount() = 0;
    virtual const char *getDeviceName(uint32_t index) = 0;
    virtual const char *getDevicePID(uint32_t index) = 0;
    virtual const char *getDeviceProperties(uint32_t index) = 0;
    virtual void release() = 0;

protected:
    virtual ~ITXDeviceCollection() = default;
};

class ITXDeviceManager {
public:
    virtual ITXDeviceCollection *getDevicesList(TXMediaDeviceType type) = 0;
    virtual int setCurrentDevice(TXMediaDeviceType type, const char *deviceId) = 0;
    virtual ITXDeviceInfo *getCurrentDevice(TXMediaDeviceType type) = 0;
    virtual int setCurrentDeviceVolume(TXMediaDeviceType type, uint32_t volume) = 0;
    virtual uint32_t getCurrentDeviceVolume(TXMediaDeviceType type) = 0;
    virtual int setCurrentDeviceMute(TXMediaDeviceType type, bool mute) = 0;
    virtual bool getCurrentDeviceMute(TXMediaDeviceType type) = 0;
    virtual int enableFollowingDefaultAudioDevice(TXMediaDeviceType type, bool enable) = 0;
    virtual int startCameraDeviceTest(TXView view) = 0;
    virtual int stopCameraDeviceTest() = 0;
    virtual int startMicDeviceTest(uint32_t interval) = 0;
    virtual int stopMicDeviceTest() = 0;
    virtual int startSpeakerDeviceTest(const char *filePath) = 0;
    virtual int stopSpeakerDeviceTest() = 0;
    virtual void setCameraCapturerParam(const TXCameraCaptureParam &params) = 0;

protected:
    virtual ~ITXDeviceManager() = default;
};
