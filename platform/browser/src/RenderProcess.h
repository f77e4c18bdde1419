#pragma once

// The renderer child's loop: reads the browser's messages from the channel,
// runs page timers, and ends when the channel closes or CefQuitMessageLoop
// is called. Everything runs on the child's main thread.

#include "FrameReader.h"
#include "RenderBrowser.h"
#include "cef_app.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <string>

namespace browser_engine {

class RenderProcess {
public:
    // The renderer of this process while its loop runs; null otherwise.
    static RenderProcess *Current();

    RenderProcess(int channelFd, CefRefPtr<CefApp> app);
    ~RenderProcess();
    RenderProcess(const RenderProcess &) = delete;
    RenderProcess &operator=(const RenderProcess &) = delete;

    // Returns the exit code (0).
    int Run();

    // To the browser process; false when the channel is gone.
    bool Send(const CefRefPtr<CefProcessMessage> &message);
    CefRefPtr<CefRenderProcessHandler> Handler() const { return m_handler; }

    void AddTimer(const PageContext &page, int id, int delayMs);
    void RemoveTimer(const PageContext &page, int id);
    void DropTimers(const PageContext &page);

private:
    struct TimerKey {
        std::chrono::steady_clock::time_point due;
        uint64_t sequence;
        bool operator<(const TimerKey &other) const {
            return due != other.due ? due < other.due : sequence < other.sequence;
        }
    };
    struct Timer {
        uint64_t pageSerial;
        int64_t frameId;
        int id;
    };

    bool ReadChannel();
    void Dispatch(const CefRefPtr<CefProcessMessage> &message);
    void OnBrowser(const CefRefPtr<CefProcessMessage> &message);
    void OnLoad(const CefRefPtr<CefProcessMessage> &message);
    void OnFrameMessage(const CefRefPtr<CefRenderProcessHandler> &handler, const CefRefPtr<RenderFrame> &frame,
                        const CefRefPtr<CefProcessMessage> &message);
    void RunDueTimers();
    int PollTimeoutMs() const;
    void CloseBrowser();

    const int m_fd;
    CefRefPtr<CefApp> m_app;
    CefRefPtr<CefRenderProcessHandler> m_handler;
    CefRefPtr<RenderBrowser> m_browser;
    FrameReader m_reader;
    std::map<TimerKey, Timer> m_timers;
    uint64_t m_timerSequence = 0;
    bool m_channelOpen = true;
};

} // namespace browser_engine
