// Construction, the callback registration and the engine's pass-through calls.
#include "YqTRtcImpl.h"

YqTRtcImpl::YqTRtcImpl() {
    m_cloud = getTRTCShareInstance();
    m_cloud->addCallback(this);
    m_deviceManager = m_cloud->getDeviceManager();
}

YqTRtcImpl::~YqTRtcImpl() {
    StopAll();
    m_cloud->removeCallback(this);
    destroyTRTCShareInstance();
}

void YqTRtcImpl::SetLogDirPath(const char *folder) {
    if (folder != nullptr) {
        m_cloud->setLogDirPath(folder);
    }
}

void YqTRtcImpl::SetCallback(IYqRtcCallBack *callback) {
    if (callback == nullptr) {
        return;
    }
    // Both event paths hold one of these while they call out, and the frame
    // gate counts the frame calls, so a change waits for a call under way.
    const YqRtcFrameGate::Changing changing(m_frameGate);
    std::scoped_lock lock(m_callbackMutex, m_volumeMutex);
    IYqRtcCallBack *const previous = m_callback.exchange(callback);
    m_frameGate.SetCallback(callback);
    if (previous != callback) {
        m_frameGate.WaitFor(previous);
    }
}

void YqTRtcImpl::RemoveCallback(IYqRtcCallBack *callback) {
    const YqRtcFrameGate::Changing changing(m_frameGate);
    std::scoped_lock lock(m_callbackMutex, m_volumeMutex);
    if (callback != nullptr && m_callback.load() == callback) {
        m_callback = nullptr;
        m_frameGate.SetCallback(nullptr);
    }
    m_frameGate.WaitFor(callback);
}

const char *YqTRtcImpl::GetSDKVersion() {
    return m_cloud->getSDKVersion();
}

const char *YqTRtcImpl::CallExperimentalAPI(const char *json) {
    if (json == nullptr) {
        return "";
    }
    return m_cloud->callExperimentalAPI(json);
}
