/*
 * Records engine callbacks so tests on another thread can wait for them and check them. Each event
 * override turns its arguments into one text line through Line and Text, and Add stores that line
 * under the mutex and wakes every waiter. Video frames don't become lines:
 * CallBackRenderVideoFrame keeps a count and a short snapshot per (userId, streamType). WaitFor
 * and WaitForFrames block on the one condition variable until their predicate holds or the timeout
 * ends. The pre-process hook copies or inverts pixels and only bumps a counter.
 */
#pragma once

// An IYqRtcCallBack that writes every event as one text line ("name(args)")
// and counts frames per stream, for tests that wait for events from the
// engine's threads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "IYqRtc.h"

class RecordingRtcCallback : public IYqRtcCallBack {
public:
    // Snapshot of the latest rendered frame: its header fields and at most its first 16 data
    // bytes.
    struct FrameInfo {
        int format = 0;
        unsigned width = 0;
        unsigned height = 0;
        unsigned length = 0;
        std::vector<unsigned char> firstBytes;
    };

    // Returns a copy taken under the lock, so the caller can iterate it while engine threads keep
    // adding events.
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    // Works on a copy from Events(). An event shorter than the prefix never matches, and an empty
    // prefix matches every event.
    std::vector<std::string> EventsStartingWith(const std::string &prefix) {
        std::vector<std::string> out;
        for (const auto &event : Events()) {
            if (event.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(event);
            }
        }
        return out;
    }
    // m_processed is not reset here, so Processed() keeps counting across a Clear.
    void Clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.clear();
        m_frames.clear();
        m_lastFrame.clear();
    }
    // Waits until count events start with prefix.
    bool WaitFor(const std::string &prefix, size_t count = 1, int timeoutMs = 5000) {
        // The predicate runs before any wait, so events recorded before the call count too.
        // Wakeups come from Add and CallBackRenderVideoFrame. Returns false if fewer than count
        // matching lines exist when timeoutMs runs out.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            size_t n = 0;
            for (const auto &event : m_events) {
                n += event.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
            }
            return n >= count;
        });
    }
    // A stream that has never rendered gives 0 and adds no map entry.
    size_t Frames(const std::string &userId, int streamType) {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_frames.find({userId, streamType});
        return it == m_frames.end() ? 0 : it->second;
    }
    bool WaitForFrames(const std::string &userId, int streamType, size_t count, int timeoutMs = 5000) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            const auto it = m_frames.find({userId, streamType});
            return it != m_frames.end() && it->second >= count;
        });
    }
    // operator[] inserts a zeroed FrameInfo for an unseen stream, so a missing stream reads as
    // format 0, size 0 and empty bytes.
    FrameInfo LastFrame(const std::string &userId, int streamType) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lastFrame[{userId, streamType}];
    }
    // What the pre-process hook writes: the source with every byte inverted.
    std::atomic<bool> invertInHook{false};

    // Sign hides the exact positive value. 120 gives "CallBackEnterRoom(+)", -3 gives
    // "CallBackEnterRoom(-3)", and 0 gives "CallBackEnterRoom(0)". Tests can then wait on the
    // prefix "CallBackEnterRoom(+".
    void CallBackEnterRoom(int result) override { Add("CallBackEnterRoom(" + Sign(result) + ")"); }
    void CallBackExitRoom(int reason) override { Add(Line("CallBackExitRoom", reason)); }
    void CallBackMicVolumeChanged(unsigned volume, bool muted) override {
        Add(Line("CallBackMicVolumeChanged", volume, muted));
    }
    void CallBackSpeakerVolumeChanged(unsigned volume, bool muted) override {
        Add(Line("CallBackSpeakerVolumeChanged", volume, muted));
    }
    void CallBackDeviceChange(const std::string &deviceId, int deviceType, int deviceState) override {
        Add(Line("CallBackDeviceChange", deviceId, deviceType, deviceState));
    }
    void CallBackUserVoiceVolume(const std::string &userId, unsigned volume, int voiceActivity,
                                 uint64_t extra) override {
        Add(Line("CallBackUserVoiceVolume", userId, volume, voiceActivity, extra));
    }
    void CallBackRemoteUserEnterRoom(const std::string &userId) override {
        Add(Line("CallBackRemoteUserEnterRoom", userId));
    }
    // The char pointer becomes std::string so that the string overload of Text is used. Otherwise
    // the template would be chosen, and std::to_string has no overload for char pointers.
    void CallBackError(int code, const char *text) override { Add(Line("CallBackError", code, std::string(text))); }
    void CallBackWarning(int code, const std::string &text) override { Add(Line("CallBackWarning", code, text)); }
    void CallBackUserVideoAvailable(const char *userId, bool available) override {
        Add(Line("CallBackUserVideoAvailable", std::string(userId), available));
    }
    void CallBackUserSubStreamAvailable(const char *userId, bool available) override {
        Add(Line("CallBackUserSubStreamAvailable", std::string(userId), available));
    }
    void CallBackRemoteUserLeaveRoom(const char *userId, int reason) override {
        Add(Line("CallBackRemoteUserLeaveRoom", std::string(userId), reason));
    }
    void CallBackUserAudioAvailable(const char *userId, bool available) override {
        Add(Line("CallBackUserAudioAvailable", std::string(userId), available));
    }
    void CallBackTestMicVolume(unsigned volume) override { Add(Line("CallBackTestMicVolume", volume)); }
    void CallBackTestSpeakerVolume(unsigned volume) override { Add(Line("CallBackTestSpeakerVolume", volume)); }
    void CallBackNetworkQuality(int quality) override { Add(Line("CallBackNetworkQuality", quality)); }
    void CallBackStatistics(unsigned appCpu, unsigned systemCpu, const YqRtcNetworkStatistics *network,
                            unsigned sentBytes, unsigned localCount, const YqLocalStatistics *local,
                            unsigned remoteCount, const YqRemoteStatistics *remote) override {
        // Dereferences network, so the engine must pass a non-null pointer. local and remote are
        // read for exactly localCount and remoteCount entries.
        std::string text =
            Line("CallBackStatistics", appCpu, systemCpu, network->upLoss, network->downLoss, network->rtt,
                 network->gatewayRtt, network->sentBytes, network->receivedBytes, sentBytes, localCount, remoteCount);
        for (unsigned i = 0; i < localCount; ++i) {
            // Appends one " local[streamType]=videoBitrate" item per local stream. For example,
            // stream 0 at 500 gives " local[0]=500".
            text += " local[" + std::to_string(local[i].streamType) + "]=" + std::to_string(local[i].videoBitrate);
        }
        for (unsigned i = 0; i < remoteCount; ++i) {
            // A null remote userId prints as "remote[]" instead of being turned into a string.
            text += " remote[" + std::string(remote[i].userId ? remote[i].userId : "") + "]";
        }
        Add(text);
    }
    void CallBackSpeedTest(const YqTRTCSpeedTestResult &r) override {
        Add(Line("CallBackSpeedTest", r.success, r.errMsg, r.ip, r.quality, r.upLostRate, r.downLostRate, r.rtt,
                 r.availableUpBandwidth, r.availableDownBandwidth, r.upJitter, r.downJitter));
    }
    void CallBackConnectionRecovery() override { Add("CallBackConnectionRecovery()"); }
    void CallBackConnectionLost() override { Add("CallBackConnectionLost()"); }
    void CallBackRenderVideoFrame(const std::string &userId, int streamType, TRTCVideoFrame *frame) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The count and the snapshot are updated under one lock, so a waiter woken by notify_all
        // sees both together.
        ++m_frames[{userId, streamType}];
        FrameInfo &info = m_lastFrame[{userId, streamType}];
        info.format = frame->videoFormat;
        info.width = frame->width;
        info.height = frame->height;
        info.length = frame->length;
        // Copies min(length, 16) bytes. A 9216-byte frame keeps 16 bytes, and a 10-byte frame
        // keeps all 10.
        info.firstBytes.assign(frame->data, frame->data + std::min<unsigned>(frame->length, 16));
        m_changed.notify_all();
    }
    void onFirstVideoFrame(const char *userId, int streamType, unsigned width, unsigned height) override {
        Add(Line("onFirstVideoFrame", std::string(userId), streamType, width, height));
    }
    int CallBackProcessVideoFrame(unsigned width, unsigned height, const unsigned char *src,
                                  unsigned char *dst) override {
        // Assumes 4 bytes per pixel. The cast to size_t comes before the multiplication, so it
        // isn't done in unsigned. The fixture's 64x36 frames give 9216 bytes.
        const size_t size = static_cast<size_t>(width) * height * 4;
        if (invertInHook) {
            for (size_t i = 0; i < size; ++i) {
                dst[i] = static_cast<unsigned char>(~src[i]);
            }
        } else {
            std::memcpy(dst, src, size);
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        // Unlike Add, this doesn't notify m_changed, so tests must poll Processed() rather than
        // wait on the condition variable.
        ++m_processed;
        return 0;
    }
    void CallBackScreenCaptureStopped(int reason) override { Add(Line("CallBackScreenCaptureStopped", reason)); }
    void CallBackScreenCapturePaused(int reason) override { Add(Line("CallBackScreenCapturePaused", reason)); }
    void CallBackScreenCaptureResumed(int reason) override { Add(Line("CallBackScreenCaptureResumed", reason)); }
    void CallBackScreenCaptureStarted() override { Add("CallBackScreenCaptureStarted()"); }

    size_t Processed() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_processed;
    }

private:
    static std::string Text(const std::string &v) { return v; }
    // bool prints as true/false, which gives lines like "CallBackMicVolumeChanged(30, false)".
    static std::string Text(bool v) { return v ? "true" : "false"; }
    // float uses %g, so 0.5f prints "0.5" instead of to_string's "0.500000". double still goes
    // through the template.
    static std::string Text(float v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }
    // Catch-all for the remaining numeric types. It is less specialised than the exact overloads
    // above, so those win when they match exactly.
    template <class T> static std::string Text(T v) { return std::to_string(v); }
    static std::string Sign(int v) { return v > 0 ? "+" : std::to_string(v); }

    // The comma fold appends each argument in order, putting ", " before every one but the first.
    // With no arguments it gives "name()". Line("CallBackExitRoom", 2) gives
    // "CallBackExitRoom(2)".
    template <class... Args> static std::string Line(const char *name, const Args &...args) {
        std::string out = std::string(name) + "(";
        bool first = true;
        ((out += (first ? "" : ", ") + Text(args), first = false), ...);
        return out + ")";
    }

    // Every event line goes through here, so all writes to m_events happen under the mutex,
    // followed by a wakeup.
    void Add(std::string line) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(std::move(line));
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    // The one condition variable shared by WaitFor and WaitForFrames. Each waiter re-checks its
    // own predicate on every wakeup.
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
    // Keyed by (userId, streamType), so a user's main and sub streams are counted apart.
    std::map<std::pair<std::string, int>, size_t> m_frames;
    std::map<std::pair<std::string, int>, FrameInfo> m_lastFrame;
    size_t m_processed = 0;
};
