/*
 * Runs posted tasks on one thread in the order they were posted, and polls an eventfd, the watched
 * channels, listener sockets and pidfds. Channel reads happen either here or on the UI pump
 * through ReadChannelsNow. While the pump calls that in a tight loop, this thread stops polling
 * channels for reading, except for channels with a frame above kPumpFrameBytes under way, which it
 * reads itself. Each channel's mutex lets one reader at a time hand messages on in order, and
 * either side may mark a channel ended, but only this thread closes it. Outgoing frames wait in
 * per-channel outboxes under m_outMutex, and a channel whose outbox overflows or stalls is closed
 * as unresponsive.
 */
#include "IoThread.h"

#include "BrowserValueCodec.h"
#include "cef_log.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace browser_engine {

namespace {

// A frame limit that lets every size through, for reads on this thread.
constexpr size_t kAnyFrame = std::numeric_limits<size_t>::max();

// A message's payload bytes, counted against its channel while it is held.
class HeldBytes {
public:
    // Adds its bytes to the shared counter now and takes them off when destroyed; the shared_ptr
    // keeps the counter alive after the Channel has been closed.
    HeldBytes(std::shared_ptr<std::atomic<size_t>> count, size_t bytes) : m_count(std::move(count)), m_bytes(bytes) {
        m_count->fetch_add(m_bytes);
    }
    ~HeldBytes() { m_count->fetch_sub(m_bytes); }
    HeldBytes(const HeldBytes &) = delete;
    HeldBytes &operator=(const HeldBytes &) = delete;

private:
    std::shared_ptr<std::atomic<size_t>> m_count;
    size_t m_bytes;
};

} // namespace

IoThread::IoThread() : m_wakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    // The thread starts in the body, so every member exists before Run uses it.
    m_thread = std::thread([this] { Run(); });
}

IoThread::~IoThread() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Run checks m_stop after each batch of tasks, so tasks already due still run once before
        // it returns.
        m_stop = true;
    }
    Wake();
    // Joined before the eventfd is closed, so the thread never polls a closed descriptor.
    m_thread.join();
    close(m_wakeFd);
}

void IoThread::Post(std::function<void()> task, int64_t delayMs) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A negative delay counts as 0; the sequence number orders tasks that come due together.
        m_tasks.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<int64_t>(0, delayMs)),
                           m_posted++, std::move(task)});
    }
    Wake();
}

bool IoThread::WaitIdle(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Tasks with a sequence number below target were posted before this call.
    const uint64_t target = m_posted;
    // Delayed tasks not yet due are not waited for.
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        const auto now = std::chrono::steady_clock::now();
        const bool queued = std::any_of(m_tasks.begin(), m_tasks.end(),
                                        [&](const Delayed &d) { return d.seq < target && d.due <= now; });
        const bool running =
            std::any_of(m_running.begin(), m_running.end(), [&](uint64_t seq) { return seq < target; });
        return !queued && !running;
    });
}

void IoThread::WatchChannel(int fd, MessageHandler onMessage, CloseHandler onClosed, browser_codec::NameCheck accept) {
    {
        // At once, so that the caller can send before the channel is read.
        std::lock_guard<std::mutex> lock(m_outMutex);
        // Replaces any earlier outbox for the same fd.
        m_outboxes[fd] = ChannelOutbox();
    }
    // The Channel is added on this thread, so m_channels changes only here; the lock keeps
    // ReadChannelsNow from walking the map meanwhile.
    Post([this, fd, onMessage = std::move(onMessage), onClosed = std::move(onClosed), accept = std::move(accept)] {
        auto channel = std::make_unique<Channel>();
        channel->onMessage = onMessage;
        channel->onClosed = onClosed;
        channel->accept = accept;
        std::lock_guard<std::mutex> lock(m_channelsMutex);
        m_channels[fd] = std::move(channel);
    });
}

bool IoThread::Send(int fd, std::string &frame) {
    bool sent = false;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(m_outMutex);
        const auto found = m_outboxes.find(fd);
        if (found == m_outboxes.end()) {
            return false;
        }
        ChannelOutbox &outbox = found->second;
        // The bound applies only while something already waits. With BytesBehind() at
        // kMaxFrameBytes, a 5-byte frame brings the sum to kMaxFrameBytes + 5, which is past
        // kMaxWaitingBytes.
        if (outbox.Waiting() && outbox.BytesBehind() + frame.size() > kMaxWaitingBytes) {
            m_overflowed.emplace_back(fd, std::to_string(outbox.BytesBehind() + frame.size()) +
                                              " bytes would wait on its channel behind the frame being written, "
                                              "past the bound of " +
                                              std::to_string(kMaxWaitingBytes));
            // The frame is not queued, and Send returns false; CloseStalledChannels closes the
            // channel from m_overflowed.
            outbox.Drop();
            wake = true;
        } else {
            const bool waiting = outbox.Waiting();
            const ChannelOutbox::Result result = outbox.Send(fd, frame, Clock::now());
            sent = result != ChannelOutbox::Result::kFailed;
            // This thread polls for room on the channel from now on.
            wake = !waiting && result == ChannelOutbox::Result::kWaiting;
        }
    }
    if (wake) {
        Wake();
    }
    return sent;
}

void IoThread::SetStallLimit(std::chrono::milliseconds limit) {
    // The wake makes Run recompute its poll timeout with the new limit.
    m_stallLimitMs = limit.count();
    Wake();
}

void IoThread::WatchProcess(int pidfd, std::function<void()> onEnded) {
    // m_processes and m_listeners are used only on this thread, so they change through posted
    // tasks.
    Post([this, pidfd, onEnded = std::move(onEnded)] { m_processes[pidfd] = onEnded; });
}

void IoThread::WatchListener(int fd) {
    Post([this, fd] { m_listeners.push_back(fd); });
}

void IoThread::Wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(m_wakeFd, &one, sizeof one);
}

void IoThread::Run() {
    for (;;) {
        // Tasks run before the poll set is built, so a channel just posted by WatchChannel is
        // polled in this pass.
        RunTasks();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop) {
                return;
            }
        }
        // exchange clears the flag, so each report from the pump is handled once.
        if (m_channelEnded.exchange(false)) {
            CloseEndedChannels();
        }
        if (m_leftToIo.exchange(false)) {
            TakeLeftFrames();
        }
        // Also closes channels that Send queued as overflowed.
        CloseStalledChannels();
        Clock::duration pumpLeft{};
        const bool pumpReads = PumpReads(pumpLeft);
        // While the pump loops, only channels with ioTakes set are polled for reading; outboxes
        // that wait still get POLLOUT.
        std::vector<pollfd> fds = PollSet(!pumpReads);
        int timeoutMs = PollTimeoutMs();
        if (pumpReads) {
            // Back to watching the channels once the pump's loop has stopped.
            const int holdMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(pumpLeft).count()) + 1;
            timeoutMs = timeoutMs < 0 ? holdMs : std::min(timeoutMs, holdMs);
        }
        const int stallMs = StallTimeoutMs();
        if (stallMs >= 0) {
            // A timeout of -1 means none, so the other value wins; otherwise the nearer one does.
            timeoutMs = timeoutMs < 0 ? stallMs : std::min(timeoutMs, stallMs);
        }
        if (poll(fds.data(), fds.size(), timeoutMs) < 0) {
            if (errno != EINTR) {
                LOG(ERROR) << "IO thread poll failed: errno " << errno;
            }
            // revents are not looked at after a failed poll; the loop starts over.
            continue;
        }
        // fds[0] is always the eventfd; reading it resets its counter so it stops waking poll.
        if (fds[0].revents != 0) {
            uint64_t count = 0;
            [[maybe_unused]] const ssize_t n = read(m_wakeFd, &count, sizeof count);
        }
        // A pump that started its loop meanwhile takes what woke this thread.
        const bool pumpReadsNow = PumpReads(pumpLeft);
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents != 0) {
                OnReady(fds[i], pumpReadsNow);
            }
        }
    }
}

std::vector<pollfd> IoThread::PollSet(bool withChannels) {
    std::map<int, short> channels;
    for (const auto &entry : m_channels) {
        if (withChannels || entry.second->ioTakes.load()) {
            channels[entry.first] |= POLLIN;
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_outMutex);
        for (const auto &entry : m_outboxes) {
            if (entry.second.Waiting()) {
                channels[entry.first] |= POLLOUT;
            }
        }
    }
    std::vector<pollfd> fds;
    fds.push_back({m_wakeFd, POLLIN, 0});
    for (const auto &entry : channels) {
        fds.push_back({entry.first, entry.second, 0});
    }
    for (int fd : m_listeners) {
        fds.push_back({fd, POLLIN, 0});
    }
    for (const auto &entry : m_processes) {
        fds.push_back({entry.first, POLLIN, 0});
    }
    return fds;
}

void IoThread::OnReady(const pollfd &entry, bool pumpReads) {
    const int fd = entry.fd;
    // A pidfd turns readable once its process ends; the entry is erased before the call, so each
    // onEnded runs once.
    if (m_processes.count(fd) != 0) {
        const std::function<void()> onEnded = std::move(m_processes[fd]);
        m_processes.erase(fd);
        onEnded();
        return;
    }
    if (std::find(m_listeners.begin(), m_listeners.end(), fd) != m_listeners.end()) {
        // Remote debugging has no protocol here: connections are accepted and dropped.
        const int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client >= 0) {
            close(client);
        }
        return;
    }
    // Tests the requested events, not revents, so any readiness on a channel with a waiting outbox
    // tries a flush; FlushOutbox checks Waiting again.
    if ((entry.events & POLLOUT) != 0) {
        FlushOutbox(fd);
    }
    const auto found = m_channels.find(fd);
    // While the pump reads, this thread reads only the channels left to it through ioTakes.
    if ((entry.events & POLLIN) != 0 && found != m_channels.end() && (!pumpReads || found->second->ioTakes.load())) {
        ReadChannel(fd);
    }
}

void IoThread::RunTasks() {
    std::vector<Delayed> due;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto now = std::chrono::steady_clock::now();
        // Tasks not yet due go to the front and the due ones to the back, which is then cut off.
        auto split =
            std::stable_partition(m_tasks.begin(), m_tasks.end(), [&](const Delayed &d) { return d.due > now; });
        due.assign(std::make_move_iterator(split), std::make_move_iterator(m_tasks.end()));
        m_tasks.erase(split, m_tasks.end());
        for (const Delayed &d : due) {
            // Lets WaitIdle count tasks that are out of m_tasks but have not finished.
            m_running.push_back(d.seq);
        }
    }
    std::sort(due.begin(), due.end(), [](const Delayed &a, const Delayed &b) { return a.seq < b.seq; });
    for (Delayed &d : due) {
        // Run without m_mutex, so a task may Post.
        d.task();
    }
    if (!due.empty()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only this thread adds to m_running, and it has finished every task it added.
        m_running.clear();
        m_idle.notify_all();
    }
}

int IoThread::PollTimeoutMs() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_tasks.empty()) {
        return -1;
    }
    const auto now = std::chrono::steady_clock::now();
    auto next = m_tasks.front().due;
    for (const Delayed &d : m_tasks) {
        next = std::min(next, d.due);
    }
    if (next <= now) {
        return 0;
    }
    // duration_cast truncates, hence + 1: 2.7 ms left gives 3, so poll does not return just before
    // the task is due.
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) + 1;
}

bool IoThread::ReadChannelsNow() {
    const Clock::time_point now = Clock::now();
    // Calls 150 µs apart make a loop, and each such call moves the end of the hold to 1 ms after
    // it.
    const bool looping = now - m_lastPumpRead < kPumpLoopGap;
    if (looping) {
        m_pumpLoopUntil.store((now + kPumpLoopHold).time_since_epoch().count());
    }
    m_lastPumpRead = now;
    bool ended = false;
    bool left = false; // a frame too large for the pump is under way
    {
        std::lock_guard<std::mutex> lock(m_channelsMutex);
        for (auto &entry : m_channels) {
            Channel &channel = *entry.second;
            // If this thread is reading the channel, the pump skips it instead of blocking.
            std::unique_lock<std::mutex> reading(channel.mutex, std::try_to_lock);
            if (!reading.owns_lock()) {
                continue; // this thread reads it now and hands its messages on
            }
            const bool leftBefore = channel.ioTakes.load();
            // A few reads at most, so that a flood does not hold the pump.
            for (int i = 0;
                 i < 4 && !channel.ended && Pull(entry.first, channel, kPumpFrameBytes) == FrameReader::Read::kData;
                 ++i) {
            }
            ended = ended || channel.ended;
            // Only a frame newly left to this thread counts, so m_leftToIo is raised once for it.
            left = left || (!leftBefore && channel.ioTakes.load());
        }
    }
    if (ended) {
        m_channelEnded = true;
    }
    if (left) {
        m_leftToIo = true;
    }
    if (ended || left) {
        Wake();
    }
    return looping;
}

bool IoThread::PumpReads(Clock::duration &left) const {
    // Clock ticks since the epoch; the initial 0 is always past, so the pump starts out not
    // reading.
    const Clock::duration until(m_pumpLoopUntil.load());
    const Clock::duration now = Clock::now().time_since_epoch();
    if (now >= until) {
        return false;
    }
    left = until - now;
    return true;
}

void IoThread::ReadChannel(int fd) {
    const auto found = m_channels.find(fd);
    if (found == m_channels.end()) {
        return;
    }
    Channel &channel = *found->second;
    {
        std::lock_guard<std::mutex> reading(channel.mutex);
        if (!channel.ended) {
            // Frames already buffered, such as large ones the pump left, are handed on before more
            // is read.
            HandOn(fd, channel, kAnyFrame); // what the pump left
        }
        if (!channel.ended) {
            Pull(fd, channel, kAnyFrame);
        }
        if (!channel.ended) {
            return;
        }
    }
    // Called after channel.mutex is released, because CloseChannel destroys the Channel and its
    // mutex.
    CloseChannel(fd);
}

void IoThread::TakeLeftFrames() {
    std::vector<int> ended;
    for (const auto &entry : m_channels) {
        Channel &channel = *entry.second;
        if (!channel.ioTakes.load()) {
            continue;
        }
        std::lock_guard<std::mutex> reading(channel.mutex);
        if (!channel.ended) {
            HandOn(entry.first, channel, kAnyFrame);
        }
        if (channel.ended) {
            ended.push_back(entry.first);
        }
    }
    for (int fd : ended) {
        CloseChannel(fd);
    }
}

FrameReader::Read IoThread::Pull(int fd, Channel &channel, size_t maxFrame) {
    // With maxFrame at kPumpFrameBytes (256 KiB) and a 1 MiB frame under way, the pump leaves it
    // and this thread reads it with kAnyFrame. A prefix above the cap gives 0 here, so it is read,
    // and NextFrame then reports it too large.
    if (channel.reader.FrameUnderWay() > maxFrame) {
        return FrameReader::Read::kNothing; // left to the IO thread
    }
    const FrameReader::Read read = channel.reader.ReadFrom(fd);
    if (read == FrameReader::Read::kEnded) {
        channel.ended = true;
    }
    if (read == FrameReader::Read::kData) {
        HandOn(fd, channel, maxFrame);
    }
    return read;
}

void IoThread::HandOn(int fd, Channel &channel, size_t maxFrame) {
    for (bool more = true; more;) {
        CefRefPtr<CefProcessMessage> message;
        size_t bytes = 0;
        const Take take = TakeFrame(channel, maxFrame, message, bytes);
        // Messages decoded on any other thread count as the pump's.
        if (take == Take::kMessage && !IsCurrent()) {
            NotePumpMessage(bytes);
        }
        switch (take) {
        case Take::kMessage:
            // The handler gets the HeldBytes, whose payload bytes stay counted until its last copy
            // goes.
            channel.onMessage(fd, message, std::make_shared<HeldBytes>(channel.held, bytes));
            break;
        case Take::kDropped:
            break;
        case Take::kNone:
        case Take::kTooLarge:
            more = false;
            break;
        case Take::kBad:
            LOG(WARNING) << "Bad process message frame; closing the channel";
            channel.ended = true;
            channel.reason = CloseReason::kBadFrame;
            more = false;
            break;
        case Take::kOverHeld:
            channel.ended = true;
            channel.reason = CloseReason::kUnresponsive;
            channel.detail = std::to_string(channel.held->load()) + " bytes of its messages wait to be taken and " +
                             std::to_string(bytes) + " more come, past the bound of " + std::to_string(kMaxHeldBytes);
            more = false;
            break;
        }
    }
    // Recomputed after each pass, so it stays set while a frame above the pump's size is only
    // partly in.
    channel.ioTakes = channel.reader.FrameUnderWay() > kPumpFrameBytes;
}

void IoThread::NotePumpMessage(size_t bytes) {
    size_t largest = m_largestPumpMessage.load();
    // On failure compare_exchange_weak reloads largest; the loop ends when bytes is no longer
    // larger or the store succeeds.
    while (bytes > largest && !m_largestPumpMessage.compare_exchange_weak(largest, bytes)) {
    }
}

IoThread::Take IoThread::TakeFrame(Channel &channel, size_t maxFrame, CefRefPtr<CefProcessMessage> &message,
                                   size_t &bytes) {
    // Judged by the length prefix, before the payload is read or decoded.
    const size_t underWay = channel.reader.FrameUnderWay();
    // With 63 MiB held and a 2 MiB payload under way, 65 MiB is past the 64 MiB bound, and the
    // channel ends before the payload is read.
    if (underWay > 0 && channel.held->load() + (underWay - 4) > kMaxHeldBytes) {
        bytes = underWay - 4;
        return Take::kOverHeld;
    }
    // Left for this thread, not a fault.
    if (underWay > maxFrame) {
        return Take::kTooLarge;
    }
    std::string_view payload;
    switch (channel.reader.NextFrame(payload)) {
    case FrameReader::Next::kFrame:
        break;
    case FrameReader::Next::kPartial:
        return Take::kNone;
    // FrameUnderWay gives 0 for an over-cap prefix, so that prefix reaches this point and the
    // channel closes as a bad frame.
    case FrameReader::Next::kTooLarge:
        return Take::kBad;
    }
    bytes = payload.size();
    switch (browser_codec::DecodeMessageChecked(payload, channel.accept, message)) {
    case browser_codec::DecodeStatus::kOk:
        return Take::kMessage;
    case browser_codec::DecodeStatus::kOverBudget:
        LOG(WARNING) << "Process message of " << payload.size() << " bytes refused: it decodes past the bounds";
        // Dropped messages leave the channel open.
        return Take::kDropped;
    case browser_codec::DecodeStatus::kRefused:
        LOG(WARNING) << "Process message of " << payload.size() << " bytes refused: not one this sender may send";
        return Take::kDropped;
    case browser_codec::DecodeStatus::kMalformed:
        break;
    }
    // A malformed payload ends the channel as a bad frame.
    return Take::kBad;
}

// End of file, an error, a bad frame or an unresponsive peer: the channel is done.
void IoThread::CloseChannel(int fd) {
    std::unique_ptr<Channel> channel;
    {
        // The Channel is taken out under m_channelsMutex, so the pump is not walking it; it is
        // destroyed when this method returns, after onClosed.
        std::lock_guard<std::mutex> lock(m_channelsMutex);
        const auto found = m_channels.find(fd);
        if (found == m_channels.end()) {
            return;
        }
        channel = std::move(found->second);
        m_channels.erase(found);
    }
    {
        std::lock_guard<std::mutex> lock(m_outMutex);
        // With the outbox gone, Send returns false for this fd.
        m_outboxes.erase(fd);
    }
    // The descriptor is shut down but not closed; it stays open for its owner.
    shutdown(fd, SHUT_RDWR);
    if (channel->onClosed) {
        channel->onClosed(fd, channel->reason, channel->detail);
    }
}

void IoThread::CloseChannel(int fd, CloseReason reason, const std::string &detail) {
    const auto found = m_channels.find(fd);
    if (found == m_channels.end()) {
        return;
    }
    {
        std::lock_guard<std::mutex> reading(found->second->mutex);
        // A reason recorded earlier, such as a bad frame, is kept.
        if (!found->second->ended) {
            found->second->ended = true;
            found->second->reason = reason;
            found->second->detail = detail;
        }
    }
    CloseChannel(fd);
}

void IoThread::CloseEndedChannels() {
    std::vector<int> ended;
    for (const auto &entry : m_channels) {
        // The lock is needed because the pump sets ended under the channel's mutex.
        std::lock_guard<std::mutex> reading(entry.second->mutex);
        if (entry.second->ended) {
            ended.push_back(entry.first);
        }
    }
    for (int fd : ended) {
        CloseChannel(fd);
    }
}

void IoThread::FlushOutbox(int fd) {
    std::lock_guard<std::mutex> lock(m_outMutex);
    const auto found = m_outboxes.find(fd);
    if (found != m_outboxes.end() && found->second.Waiting()) {
        found->second.Flush(fd, Clock::now());
    }
}

void IoThread::CloseStalledChannels() {
    std::vector<std::pair<int, std::string>> unresponsive;
    {
        std::lock_guard<std::mutex> lock(m_outMutex);
        // Takes the channels that Send found past the waiting bound.
        unresponsive.swap(m_overflowed);
        const Clock::time_point now = Clock::now();
        const std::chrono::milliseconds limit(m_stallLimitMs.load());
        for (auto &entry : m_outboxes) {
            ChannelOutbox &outbox = entry.second;
            // With a limit of 10000 ms, an outbox with no progress for 10 s or more is given up.
            if (outbox.Waiting() && now - outbox.LastProgress() >= limit) {
                unresponsive.emplace_back(entry.first, "its channel took nothing for " + std::to_string(limit.count()) +
                                                           " ms with " + std::to_string(outbox.Bytes()) +
                                                           " bytes waiting");
                outbox.Drop();
            }
        }
    }
    for (const auto &entry : unresponsive) {
        CloseChannel(entry.first, CloseReason::kUnresponsive, entry.second);
    }
}

int IoThread::StallTimeoutMs() {
    std::lock_guard<std::mutex> lock(m_outMutex);
    const Clock::time_point now = Clock::now();
    const std::chrono::milliseconds limit(m_stallLimitMs.load());
    int64_t soonest = -1;
    for (const auto &entry : m_outboxes) {
        if (!entry.second.Waiting()) {
            continue;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(entry.second.LastProgress() + limit - now);
        // A limit already passed gives 0; the + 1 makes up for truncation, as in PollTimeoutMs.
        const int64_t ms = std::max<int64_t>(0, left.count() + 1);
        soonest = soonest < 0 ? ms : std::min(soonest, ms);
    }
    return int(soonest);
}

} // namespace browser_engine
