/*
 * Gives callers a view into the process-wide EffectWorld: reset it, switch the reference pass,
 * read and filter the call record, arm one-shot failures, and read what the handle in m_last
 * holds. Every access goes through EffectWorld::With, so each read or write happens under the
 * world's mutex. Readers return copies, so a result does not change once the lock is released.
 * When m_last is null, readers return an empty string or vector, or 0.0f.
 */
#include "EffectSdkControl.h"

#include "EffectGLPass.h"
#include "EffectWorld.h"

#include <algorithm>

// Leaves m_handles, m_last and both GL resolvers as they are, so live handles and the last-handle
// readers outlive a reset.
void EffectSdkControl::Reset() {
    EffectWorld::Get().With([](EffectWorld &w) {
        w.m_calls.clear();
        w.m_failNext.clear();
        w.m_log = nullptr;
        w.m_referencePass = false;
    });
}

void EffectSdkControl::UseReferencePass(bool on) {
    EffectWorld::Get().With([&](EffectWorld &w) { w.m_referencePass = on; });
}

std::vector<std::string> EffectSdkControl::Calls() {
    return EffectWorld::Get().With([](EffectWorld &w) { return w.m_calls; });
}

void EffectSdkControl::ClearCalls() {
    EffectWorld::Get().With([](EffectWorld &w) { w.m_calls.clear(); });
}

// Takes one locked snapshot and filters it outside the lock. A call shorter than prefix never
// matches, and an empty prefix keeps every call.
std::vector<std::string> EffectSdkControl::CallsStartingWith(const std::string &prefix) {
    std::vector<std::string> calls = Calls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [&](const std::string &call) { return call.compare(0, prefix.size(), prefix) != 0; }),
                calls.end());
    return calls;
}

// Assignment replaces a code armed earlier for the same name and not yet taken, so at most one
// failure per name is pending.
void EffectSdkControl::FailNext(const std::string &name, int code) {
    EffectWorld::Get().With([&](EffectWorld &w) { w.m_failNext[name] = code; });
}

std::vector<std::string> EffectSdkControl::CurrentNodes() {
    return EffectWorld::Get().With(
        [](EffectWorld &w) { return w.m_last ? w.m_last->nodes : std::vector<std::string>(); });
}

// A missing (node, key) pair also gives 0.0f, which looks the same as an intensity stored as 0.
float EffectSdkControl::NodeIntensity(const std::string &node, const std::string &key) {
    return EffectWorld::Get().With([&](EffectWorld &w) {
        if (w.m_last == nullptr) {
            return 0.0f;
        }
        const auto it = w.m_last->intensities.find({node, key});
        return it == w.m_last->intensities.end() ? 0.0f : it->second;
    });
}

std::string EffectSdkControl::CurrentFilter() {
    return EffectWorld::Get().With([](EffectWorld &w) { return w.m_last ? w.m_last->filter : std::string(); });
}

float EffectSdkControl::FilterIntensity() {
    return EffectWorld::Get().With([](EffectWorld &w) { return w.m_last ? w.m_last->filterIntensity : 0.0f; });
}

std::string EffectSdkControl::CurrentSticker() {
    return EffectWorld::Get().With([](EffectWorld &w) { return w.m_last ? w.m_last->sticker : std::string(); });
}

// Counts every entry in m_handles, initialised or not.
int EffectSdkControl::LiveHandles() {
    return EffectWorld::Get().With([](EffectWorld &w) { return static_cast<int>(w.m_handles.size()); });
}
