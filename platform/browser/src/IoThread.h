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
        kUnresponsive, // the peer left too much waiting, on its channel or for whoever takes its messages
    };
    // Keeps a message's bytes counted against its channel until the last
    // copy of it goes.
    using Held = std::shared_ptr<const void>;
    using MessageHandler = std::function<void(int fd, CefRefPtr<CefProcessMessage> message, Held held)>;
    // detail: why an unresponsive peer was given up, for the log.
    using CloseHandler = std::function<void(int fd, CloseReason reason, const std::string &detail)>;

    // Bytes that may wait to be written to one channel behind the frame
    // being written: one whole frame of the largest size, its length prefix
    // included, so that a peer that reads is never given up for two such
    // frames in a row.
    static constexpr size_t kMaxWaitingBytes = size_t(browser_codec::kMaxFrameBytes) + 4;
    // Payload bytes of one channel's messages that may be handed on and
    // still held (not yet taken by whoever receives them).
    static constexpr size_t kMaxHeldBytes = 64u * 1024 * 1024;
    // How long bytes may wait on a channel whose peer takes none of them.
    static constexpr std::chrono::milliseconds kStallLimit{10000};
    // The largest frame the pump decodes itself; larger ones are left to
    // this thread, so the pump's share stays small.
    static constexpr size_t kPumpFrameBytes = FrameReader::kChunk;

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
    // time per channel and in the order sent. A message whose payload would
    // take the channel's held bytes past kMaxHeldBytes is not read: the
    // channel is closed as unresponsive instead.
    void WatchChannel(int fd, MessageHandler onMessage, CloseHandler onClosed,
                      browser_codec::NameCheck accept = nullptr);
    // Queues a whole frame for a watched channel and returns at once (any
    // thread); this thread writes it as the peer reads. The frame's bytes
    // are taken when they must wait. False when the channel is not watched
    // or has failed, and when the frame would take the bytes waiting behind
    // the one being written past kMaxWaitingBytes: the channel is then closed
    // as unresponsive, as it is when bytes wait and the peer takes none for
    // the stall limit.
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
    // The largest message payload decoded on a thread other than this one
    // (the pump's) so far; for tests.
    size_t LargestPumpMessage() const { return m_largestPumpMessage.load(); }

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
        // Payload bytes of the messages handed on and still held.
        std::shared_ptr<std::atomic<size_t>> held = std::make_shared<std::atomic<size_t>>(0);
        // A frame too large for the pump is under way: this thread reads it
        // even while the pump reads the channels.
        std::atomic<bool> ioTakes{false};
        bool ended = false; // end of file, an error, a bad frame or too much held: left for this thread to close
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
    // Hands on the large frames the pump left to this thread that are in
    // already; the rest come with the channel's next reads here.
    void TakeLeftFrames();
    // Whether the pump reads the channels now; if so, for how much longer.
    bool PumpReads(Clock::duration &left) const;
    // One read and the messages it completed, handed on; with the channel's
    // lock. Frames above maxFrame are neither read nor decoded: they are
    // left to this thread (ioTakes).
    FrameReader::Read Pull(int fd, Channel &channel, size_t maxFrame);
    // Hands on every complete frame up to maxFrame, in order; with the
    // channel's lock. Ends the channel on a bad frame or too much held.
    void HandOn(int fd, Channel &channel, size_t maxFrame);
    // Takes the next complete frame out of the buffer and decodes it.
    enum class Take { kMessage, kDropped, kNone, kTooLarge, kBad, kOverHeld };
    static Take TakeFrame(Channel &channel, size_t maxFrame, CefRefPtr<CefProcessMessage> &message, size_t &bytes);
    void NotePumpMessage(size_t bytes);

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
    std::atomic<bool> m_leftToIo{false}; // the pump left a large frame to this thread
    std::atomic<size_t> m_largestPumpMessage{0};
    // IO thread only:
    std::vector<int> m_listeners;
    std::map<int, std::function<void()>> m_processes; // pidfd -> onEnded
    std::thread m_thread;
};

} // namespace browser_engine
