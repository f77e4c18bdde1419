#pragma once

// The engine's IO thread: runs posted tasks and delayed tasks, reads the
// children's channels frame by frame and accepts (and drops) connections on
// the remote-debugging listener.

#include "BrowserValueCodec.h"
#include "FrameReader.h"
#include "cef_process_message.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace browser_engine {

class IoThread {
public:
    using MessageHandler = std::function<void(int fd, CefRefPtr<CefProcessMessage> message)>;
    // badFrame: the peer sent something that is not a well-formed frame.
    using CloseHandler = std::function<void(int fd, bool badFrame)>;

    IoThread();
    ~IoThread(); // stops and joins; the watched descriptors stay open
    IoThread(const IoThread &) = delete;
    IoThread &operator=(const IoThread &) = delete;

    void Post(std::function<void()> task, int64_t delayMs = 0);
    bool IsCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }
    // Waits until every task posted before the call has run.
    bool WaitIdle(int timeoutMs);

    // Reads frames from fd until end of file or a bad frame; then calls
    // onClosed once and stops watching (the descriptor is not closed).
    // accept (when set) is asked about each message's name before its
    // arguments are decoded; a message it refuses, or one past the
    // decoder's bounds, is dropped with a warning and the channel goes on.
    void WatchChannel(int fd, MessageHandler onMessage, CloseHandler onClosed,
                      browser_codec::NameCheck accept = nullptr);
    // Calls onEnded once when the process behind pidfd has ended, then
    // stops watching (the descriptor is not closed).
    void WatchProcess(int pidfd, std::function<void()> onEnded);
    void WatchListener(int fd);

private:
    struct Delayed {
        std::chrono::steady_clock::time_point due;
        uint64_t seq;
        std::function<void()> task;
    };
    struct Channel {
        FrameReader reader;
        MessageHandler onMessage;
        CloseHandler onClosed;
        browser_codec::NameCheck accept;
    };

    void Run();
    void Wake();
    void RunTasks();
    int PollTimeoutMs();
    void ReadChannel(int fd);
    // Takes every complete frame out of the buffer; false on a bad frame.
    static bool ExtractFrames(Channel &channel, std::vector<CefRefPtr<CefProcessMessage>> &messages);

    int m_wakeFd = -1;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::vector<Delayed> m_tasks;
    uint64_t m_posted = 0;
    std::vector<uint64_t> m_running; // seqs of the tasks being run
    bool m_stop = false;
    // IO thread only:
    std::map<int, Channel> m_channels;
    std::vector<int> m_listeners;
    std::map<int, std::function<void()>> m_processes; // pidfd -> onEnded
    std::thread m_thread;
};

} // namespace browser_engine
