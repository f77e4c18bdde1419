/*
 * Holds the process-wide scripted world and the call record, each behind its own mutex. State
 * changes go through With under m_mutex. Recording, reading and waiting on calls use m_callMutex
 * and its condition variable. Reset restores the default world and then empties the record.
 */
#include "EngineWorld.h"

#include <chrono>

namespace {

// Two devices per type with the first one current, and a local voice volume of 40; every other
// setting keeps its WorldState initializer.
WorldState DefaultWorld() {
    WorldState state;
    state.devices[TXMediaDeviceTypeMic].devices = {{"Built-in Microphone", "mic-0", ""},
                                                   {"USB Microphone", "mic-1", ""}};
    state.devices[TXMediaDeviceTypeMic].current = 0;
    state.devices[TXMediaDeviceTypeSpeaker].devices = {{"Built-in Speaker", "spk-0", ""}, {"HDMI Output", "spk-1", ""}};
    state.devices[TXMediaDeviceTypeSpeaker].current = 0;
    state.devices[TXMediaDeviceTypeCamera].devices = {
        {"Integrated Camera", "cam-0", R"({"SupportedResolution":[{"width":1280,"height":720}]})"},
        {"USB Camera", "cam-1", R"({"SupportedResolution":[{"width":1920,"height":1080}]})"}};
    state.devices[TXMediaDeviceTypeCamera].current = 0;
    state.voiceVolumes[""] = 40;
    return state;
}

// An empty prefix matches every text. A text shorter than the prefix never matches, because
// compare clamps to the text's end.
bool StartsWith(const std::string &text, const std::string &prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// Returns the first match or nullptr. The pointer goes stale when remoteUsers grows or shrinks, so
// use it inside the same With call.
RemoteUserScript *WorldState::FindUser(const std::string &id) {
    for (auto &user : remoteUsers) {
        if (user.id == id) {
            return &user;
        }
    }
    return nullptr;
}

EngineWorld &EngineWorld::Get() {
    // Never destroyed: an engine's frame threads may still run while the
    // program's statics are destroyed at exit.
    static EngineWorld *const world = new EngineWorld();
    return *world;
}

EngineWorld::EngineWorld() : m_state(DefaultWorld()) {}

// The two locks are taken one after the other, never together, so a call recorded in between is
// cleared as well.
void EngineWorld::Reset() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = DefaultWorld();
    }
    ClearCalls();
}

void EngineWorld::Record(std::string line) {
    std::lock_guard<std::mutex> lock(m_callMutex);
    m_calls.push_back(std::move(line));
    // Waiters rescan the whole record on each wake, so a single notification is enough for any
    // prefix.
    m_callAdded.notify_all();
}

std::vector<std::string> EngineWorld::Calls() {
    std::lock_guard<std::mutex> lock(m_callMutex);
    return m_calls;
}

void EngineWorld::ClearCalls() {
    std::lock_guard<std::mutex> lock(m_callMutex);
    m_calls.clear();
}

bool EngineWorld::WaitForCall(const std::string &prefix, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_callMutex);
    // The predicate is checked before any wait, so a call recorded earlier already counts. Returns
    // false on time-out; ClearCalls sends no notification.
    return m_callAdded.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        for (const auto &call : m_calls) {
            if (StartsWith(call, prefix)) {
                return true;
            }
        }
        return false;
    });
}
