#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "RtcEngineControl.h"

// The world outside the engine as the tests script it: other users in the
// room, the machine's devices, voice volumes and network conditions. It
// lives for the whole process; engines come and go. It also keeps the
// record of every engine call.
struct RemoteUserScript {
    std::string id;
    bool audio = false;
    bool video[3] = {false, false, false};
    int width[3] = {320, 320, 320};
    int height[3] = {180, 180, 180};
};

struct DeviceScript {
    std::vector<RtcEngineDevice> devices;
    int current = -1;
    uint32_t volume = 100;
    bool muted = false;
    bool followDefault = true;
};

struct WorldState {
    int enterRoomDelayMs = 100;
    int enterRoomFailure = 0;
    std::string requiredUserSig;
    int frameIntervalMs = 40;
    int screenWidth = 640;
    int screenHeight = 360;
    std::vector<RemoteUserScript> remoteUsers;
    DeviceScript devices[3];
    std::map<std::string, uint32_t> voiceVolumes;
    int networkQuality = TRTCQuality_Good;
    int statisticsIntervalMs = 2000;
    RtcEngineSpeedTestScript speedTest;
    // Scripted health: consumed one step per tick, the last step repeats.
    std::vector<int> qualitySequence;
    size_t qualityStep = 0;
    std::vector<std::vector<RtcEngineStreamFigures>> localFigures;
    size_t localStep = 0;
    std::vector<std::vector<RtcEngineStreamFigures>> remoteFigures;
    size_t remoteStep = 0;
    uint32_t appCpu = 12;
    uint32_t systemCpu = 35;
    bool localVideoStalled = false;
    std::map<std::pair<std::string, int>, uint64_t> deliveredFrames;

    RemoteUserScript *FindUser(const std::string &id);
};

class EngineWorld {
public:
    static EngineWorld &Get();

    template <class F> auto With(F fn) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return fn(m_state);
    }
    void Reset();
    // Held by the camera for a whole frame, so that a stall can wait for
    // the frame under way.
    std::mutex &CameraFrameMutex() { return m_cameraFrame; }

    void Record(std::string line);
    std::vector<std::string> Calls();
    void ClearCalls();
    bool WaitForCall(const std::string &prefix, int timeoutMs);

private:
    EngineWorld();

    std::mutex m_mutex;
    std::mutex m_cameraFrame;
    WorldState m_state;
    std::mutex m_callMutex;
    std::condition_variable m_callAdded;
    std::vector<std::string> m_calls;
};
