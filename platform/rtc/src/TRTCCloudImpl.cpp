/*
 * Holds the engine's paths not tied to audio or the scripted world: construction and teardown, the
 * receiver list and event delivery. Emit posts an event to the loop, and the loop's thread runs
 * Dispatch, which hands the event to each receiver still registered. addCallback and
 * removeCallback change that list from any thread. Teardown stops device tests, then the loop,
 * then every video pump.
 */
#include "TRTCCloudImpl.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "TRTCCloudHelpers.h"

namespace {

using rtcstandin::Record;

} // namespace

TRTCCloudImpl::TRTCCloudImpl()
    : m_loop(std::make_shared<EngineEventLoop>()), m_deviceManager(std::make_unique<TXDeviceManagerImpl>(*this)) {}

TRTCCloudImpl::~TRTCCloudImpl() {
    m_deviceManager->StopTests();
    // Events first, so that no late entry result starts new streams.
    m_loop->Stop();
    // Pumps are moved out under m_pumpMutex and destroyed only after the lock is released,
    // together with retired ones; empty camera or screen pointers in the vector are harmless.
    std::vector<std::unique_ptr<VideoPump>> pumps;
    {
        std::lock_guard<std::mutex> lock(m_pumpMutex);
        pumps = std::move(m_retired);
        pumps.push_back(std::move(m_cameraPump));
        pumps.push_back(std::move(m_screenPump));
        for (auto &entry : m_remotePumps) {
            pumps.push_back(std::move(entry.second));
        }
        m_remotePumps.clear();
    }
    pumps.clear(); // joins every video thread
}

void TRTCCloudImpl::addCallback(ITRTCCloudCallback *callback) {
    // A null receiver is logged but not added, and adding one twice keeps one entry.
    Record("addCallback", callback != nullptr);
    if (callback == nullptr) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_callbackListMutex);
    if (std::find(m_callbacks.begin(), m_callbacks.end(), callback) == m_callbacks.end()) {
        m_callbacks.push_back(callback);
    }
}

void TRTCCloudImpl::removeCallback(ITRTCCloudCallback *callback) {
    Record("removeCallback", callback != nullptr);
    // Waits for an event under way on another thread, so that the receiver
    // gets nothing once this returns.
    std::lock_guard<std::recursive_mutex> dispatch(m_dispatchMutex);
    // Because the dispatch mutex is recursive, a receiver may remove itself or another from inside
    // its own event on the event thread without deadlock.
    std::lock_guard<std::mutex> lock(m_callbackListMutex);
    m_callbacks.erase(std::remove(m_callbacks.begin(), m_callbacks.end(), callback), m_callbacks.end());
}

ITXDeviceManager *TRTCCloudImpl::getDeviceManager() {
    Record("getDeviceManager");
    return m_deviceManager.get();
}

const char *TRTCCloudImpl::getSDKVersion() {
    Record("getSDKVersion");
    return "10.0.0.1";
}

void TRTCCloudImpl::setLogDirPath(const char *path) {
    Record("setLogDirPath", path);
}

const char *TRTCCloudImpl::callExperimentalAPI(const char *jsonStr) {
    Record("callExperimentalAPI", jsonStr);
    // Any text containing the quoted word api counts as valid; no JSON is parsed.
    if (jsonStr == nullptr || std::strstr(jsonStr, "\"api\"") == nullptr) {
        return R"({"code":-1,"message":"missing api"})";
    }
    return R"({"code":0})";
}

void TRTCCloudImpl::Dispatch(const Event &event) {
    std::lock_guard<std::recursive_mutex> dispatch(m_dispatchMutex);
    // The list is copied so receivers can add or remove receivers while the event runs; the list
    // mutex is never held during a receiver call.
    std::vector<ITRTCCloudCallback *> callbacks;
    {
        std::lock_guard<std::mutex> lock(m_callbackListMutex);
        callbacks = m_callbacks;
    }
    for (ITRTCCloudCallback *callback : callbacks) {
        // A receiver removed by an earlier receiver of this event gets nothing.
        {
            std::lock_guard<std::mutex> lock(m_callbackListMutex);
            if (std::find(m_callbacks.begin(), m_callbacks.end(), callback) == m_callbacks.end()) {
                continue;
            }
        }
        event(*callback);
    }
}

void TRTCCloudImpl::Emit(Event event, int delayMs) {
    // The event is moved into the posted task, and delayMs goes to the loop unchanged.
    m_loop->PostDelayed(delayMs, [this, event = std::move(event)] { Dispatch(event); });
}

bool TRTCCloudImpl::IsInRoom() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_inRoom;
}

int TRTCCloudImpl::CaptureVolume() {
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_captureVolume;
}

// Adds the user id's hash to the stream type times 7919, wrapping in 32 bits, so type 2 adds
// 15838. std::hash results can differ between standard library implementations.
uint32_t RtcEngineStreamSeed(const std::string &userId, int streamType) {
    return static_cast<uint32_t>(std::hash<std::string>()(userId)) + static_cast<uint32_t>(streamType) * 7919u;
}
