#pragma once

// The engine's IO thread: runs posted tasks and delayed tasks, reads the
// children's channels frame by frame, writes what waits to go out on them,
// and accepts (and drops) connections on the remote-debugging listener.

#include "BrowserValueCodec.h"
#include "ChannelOutbox.h"
#include "FrameReader.h"
#include "cef_process_message.h"

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace browser_engine {

class IoThread {
public:
    enum class CloseReason {
        kEnded,        // end of file or an error
        kBadFrame,     // the peer sent something that is not a well-formed frame
        kUnresponsive, // the peer left too much waiting on its channel
    };
    using MessageHandler = std::function<void(int fd, CefRefPtr<CefProcessMessage> message)>;
    // detail: why an unresponsive peer was given up, for the log.
    using CloseHandler = std::function<void(int fd, CloseReason reason, const std::string &detail)>;

    // Bytes that may wait to be written to one channel.
    static constexpr size_t kMaxWaitingBytes = 64u * 1024 * 1024;
    // How long bytes may wait on a channel whose peer takes none of them.
    static constexpr std::chrono::milliseconds kStallLimit{10000};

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
    // onMessage runs on whichever thread read the message, one message at a
    // time per channel and in the order sent.
    void WatchChannel(int fd, MessageHandler onMessage, CloseHandler onClosed,
                      browser_codec::NameCheck accept = nullptr);
    // Queues a whole frame for a watched channel and returns at once (any
    // thread); this thread writes it as the peer reads. The frame's bytes
    // are taken when they must wait. False when the channel is not watched
    // or has failed, and when the frame would take the bytes waiting past
    // kMaxWaitingBytes: the channel is then closed as unresponsive, as it is
    // when bytes wait and the peer takes none for the stall limit.
    bool Send(int fd, std::string &frame);
    // The stall limit (kStallLimit unless a test shortens it).
    void SetStallLimit(std::chrono::milliseconds limit);
    // Reads what the channels hold now, on the calling thread (the UI
    // pump), so that its messages do not wait for this thread to wake.
    // While it is called in a loop, this thread leaves the channels to it
    // (see kPumpLoopGap); end of file and bad frames are still closed here.
    // Returns whether the calls make such a loop.
    bool ReadChannelsNow();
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
    using Clock = std::chrono::steady_clock;
    // Passes of ReadChannelsNow closer than this make a loop that reads the
    // channels itself; this thread watches them again once no pass came for
    // kPumpLoopHold, so a pump that stops is never left unread for longer.
    static constexpr std::chrono::microseconds kPumpLoopGap{200};
    static constexpr std::chrono::microseconds kPumpLoopHold{1000};

    struct Channel {
        std::mutex mutex; // one reader at a time, and its messages handed on in order
        FrameReader reader;
        MessageHandler onMessage;
        CloseHandler onClosed;
        browser_codec::NameCheck accept;
        bool ended = false; // end of file, an error or a bad frame: left for this thread to close
        CloseReason reason = CloseReason::kEnded;
        std::string detail;
    };

    void Run();
    std::vector<pollfd> PollSet(bool withChannels);
    void OnReady(const pollfd &entry, bool pumpReads);
    void Wake();
    void RunTasks();
    int PollTimeoutMs();
    // This thread: reads the channel if nobody else is, and closes it once ended.
    void ReadChannel(int fd);
    void CloseChannel(int fd);
    void CloseChannel(int fd, CloseReason reason, const std::string &detail);
    void CloseEndedChannels();
    // Whether the pump reads the channels now; if so, for how much longer.
    bool PumpReads(Clock::duration &left) const;
    // One read and the messages it completed, handed on; with the channel's lock.
    static FrameReader::Read Pull(int fd, Channel &channel);
    // Takes every complete frame out of the buffer; false on a bad frame.
    static bool ExtractFrames(Channel &channel, std::vector<CefRefPtr<CefProcessMessage>> &messages);

    // Writes what waits on fd, as far as the channel takes it now.
    void FlushOutbox(int fd);
    // Closes as unresponsive the channels past the bound of waiting bytes,
    // and those whose peer took none of them for the stall limit.
    void CloseStalledChannels();
    // Milliseconds until the next stall limit passes; -1 when nothing waits.
    int StallTimeoutMs();

    int m_wakeFd = -1;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::vector<Delayed> m_tasks;
    uint64_t m_posted = 0;
    std::vector<uint64_t> m_running; // seqs of the tasks being run
    bool m_stop = false;
    // Changed on this thread only, under m_channelsMutex; read here without it.
    std::mutex m_channelsMutex;
    std::map<int, std::unique_ptr<Channel>> m_channels;
    std::atomic<bool> m_channelEnded{false}; // a pump read found a channel ended
    std::atomic<int64_t> m_pumpLoopUntil{0}; // Clock ticks; the pump reads until then
    Clock::time_point m_lastPumpRead;        // the pump's thread only
    // Outboxes are made when a channel is watched (any thread) and go when
    // it is closed (this thread). Nothing else is locked under m_outMutex.
    std::mutex m_outMutex;
    std::map<int, ChannelOutbox> m_outboxes;
    std::vector<std::pair<int, std::string>> m_overflowed; // fd, detail: to close as unresponsive
    std::atomic<int64_t> m_stallLimitMs{kStallLimit.count()};
    // IO thread only:
    std::vector<int> m_listeners;
    std::map<int, std::function<void()>> m_processes; // pidfd -> onEnded
    std::thread m_thread;
};

} // namespace browser_engine
