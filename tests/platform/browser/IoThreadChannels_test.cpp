// The IO thread's side of a child's channel: sends never wait for the peer,
// frames reach a slow peer whole and in order, a peer that takes nothing or
// leaves too much waiting or held is given up as unresponsive while one that
// reads is not, and a pump that reads the channels itself leaves large
// frames to the IO thread.
#include "BrowserValueCodec.h"
#include "Deadline.h"
#include "IoThread.h"
#include "SanitizerSlowdown.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using browser_engine::IoThread;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A whole frame of a message named name with one string argument.
std::string Frame(const std::string &name, size_t textBytes) {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(name);
    message->GetArgumentList()->SetString(0, std::string(textBytes, 't'));
    std::string frame;
    EXPECT_TRUE(browser_codec::EncodeMessage(message, frame));
    return frame;
}

// The text length that makes Frame(name, ...) frameBytes long, length prefix included.
size_t TextForFrame(const std::string &name, size_t frameBytes) {
    return frameBytes - Frame(name, 0).size();
}

// The largest frame the codec allows: its largest payload and the length prefix.
constexpr size_t kLargestFrame = size_t(browser_codec::kMaxFrameBytes) + 4;

bool WriteAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Reads frames from fd, chunk bytes at a time with a pause after each read,
// until count have come whole or the channel ends (or is silent for 10 s):
// each frame's message name and text length, in order.
std::vector<std::string> ReadFrames(int fd, size_t count, size_t chunk, std::chrono::milliseconds pause) {
    std::vector<std::string> names;
    std::string bytes;
    std::vector<char> buffer(chunk);
    while (names.size() < count) {
        pollfd entry{fd, POLLIN, 0};
        const ssize_t n = poll(&entry, 1, yqtest::ScaledMs(10000)) > 0 ? recv(fd, buffer.data(), chunk, 0) : 0;
        if (n <= 0) {
            break;
        }
        bytes.append(buffer.data(), size_t(n));
        while (bytes.size() >= 4) {
            const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
            const size_t length = size_t(b[0]) | size_t(b[1]) << 8 | size_t(b[2]) << 16 | size_t(b[3]) << 24;
            if (bytes.size() < 4 + length) {
                break;
            }
            CefRefPtr<CefProcessMessage> message;
            if (!browser_codec::DecodeMessage(std::string_view(bytes).substr(4, length), message)) {
                return names;
            }
            names.push_back(message->GetName().ToString() + ":" +
                            std::to_string(message->GetArgumentList()->GetString(0).length()));
            bytes.erase(0, 4 + length);
        }
        std::this_thread::sleep_for(pause);
    }
    return names;
}

// What the channel's handlers were given.
struct Seen {
    struct Message {
        std::string name;
        std::thread::id thread;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Message> messages;
    std::vector<IoThread::Held> held; // kept while keepHeld is set
    bool keepHeld = false;
    int closes = 0;
    IoThread::CloseReason reason = IoThread::CloseReason::kEnded;
    std::string detail;

    bool WaitFor(const std::function<bool()> &done, int ms) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(yqtest::ScaledMs(ms)), done);
    }
};

// The IO thread watching one end of a socket pair set up as the engine
// sets up a child's channel; the test holds the peer's end. Each Open()
// starts over with a fresh pair; the pairs are closed at the end.
class IoThreadChannels : public testing::Test {
protected:
    void SetUp() override { Open(); }
    void TearDown() override {
        if (m_peer.joinable()) {
            m_peer.join();
        }
        m_io.reset();
        for (const int fd : m_fds) {
            close(fd);
        }
    }
    // buffer: the send buffer asked for at both ends.
    void Open(bool keepHeld = false, int buffer = kBuffer) {
        {
            std::lock_guard<std::mutex> lock(m_seen.mutex);
            m_seen.messages.clear();
            m_seen.held.clear();
            m_seen.keepHeld = keepHeld;
            m_seen.closes = 0;
            m_seen.detail.clear();
        }
        int ends[2];
        ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends));
        for (const int end : ends) {
            setsockopt(end, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
            m_fds.push_back(end);
        }
        m_channel = ends[0];
        m_peerFd = ends[1];
        m_io->WatchChannel(
            m_channel,
            [this](int, CefRefPtr<CefProcessMessage> message, IoThread::Held held) {
                std::lock_guard<std::mutex> lock(m_seen.mutex);
                m_seen.messages.push_back({message->GetName().ToString(), std::this_thread::get_id()});
                if (m_seen.keepHeld) {
                    m_seen.held.push_back(std::move(held));
                }
                m_seen.changed.notify_all();
            },
            [this](int, IoThread::CloseReason reason, const std::string &detail) {
                std::lock_guard<std::mutex> lock(m_seen.mutex);
                ++m_seen.closes;
                m_seen.reason = reason;
                m_seen.detail = detail;
                m_seen.changed.notify_all();
            });
        ASSERT_TRUE(m_io->WaitIdle(yqtest::ScaledMs(5000))) << "the channel is not watched yet";
    }
    bool Send(std::string frame) { return m_io->Send(m_channel, frame); }
    int Peer() const { return m_peerFd; }

    static constexpr int kBuffer = 1024 * 1024;

    Seen m_seen;
    std::unique_ptr<IoThread> m_io = std::make_unique<IoThread>();
    std::vector<int> m_fds;
    int m_channel = -1;
    int m_peerFd = -1;
    std::thread m_peer;
};

} // namespace

// The peer takes nothing, or reads once every frame is queued: sends return
// at once all the same, and only a peer that takes nothing is given up.
TEST_F(IoThreadChannels, SendsReturnAtOnceAndOnlyAPeerThatTakesNothingIsGivenUp) {
    const int stallMs = yqtest::ScaledMs(300);
    const int slowLimitMs = yqtest::ScaledMs(1000);
    const size_t largest = TextForFrame("event", kLargestFrame);
    const struct {
        const char *name;
        int stallLimitMs;
        size_t frameBytes;
        int count;
        int buffer;       // the sockets' send buffers
        size_t readChunk; // 0: the peer takes nothing
        int readPauseMs;  // between the peer's reads
        bool allTaken;    // every send was taken
        int notBeforeMs;  // -1: never given up
        std::string detail;
    } cases[] = {
        // 8 MiB in all: far below the bound, so only the time without progress ends it.
        {"stalled", stallMs, 200 * 1024, 40, kBuffer, 0, 0, true, stallMs,
         "took nothing for " + std::to_string(stallMs) + " ms"},
        // 80 MiB: the bound ends it, long before the stall limit.
        {"over the bound", 600000, 4 * 1024 * 1024, 20, kBuffer, 0, 0, false, 0,
         "past the bound of " + std::to_string(IoThread::kMaxWaitingBytes)},
        // The two largest frames the codec allows: the first waits but for
        // what the channel took at once, the second behind it, within the bound.
        {"two large frames to a reader", 600000, largest, 2, kBuffer, 256 * 1024, 0, true, -1, ""},
        // 4 KiB every 50 ms through the smallest buffers, for three limits at
        // least: each read makes room, and the writes it lets through count
        // as progress well within the limit.
        {"a slow reader", slowLimitMs, 20 * 1024, 12, 1, 4 * 1024, 50, true, -1, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_io->SetStallLimit(std::chrono::milliseconds(c.stallLimitMs));
        Open(false, c.buffer);
        std::vector<std::string> frames(size_t(c.count), Frame("event", c.frameBytes));
        const std::vector<std::string> sent(size_t(c.count), "event:" + std::to_string(c.frameBytes));
        const auto start = Clock::now();
        int taken = 0;
        // A send that waits for the peer would never come back: the peer is
        // cut off after the limit, so that the test fails instead.
        std::atomic<bool> cut{false};
        {
            const int peer = Peer();
            const yqtest::Deadline deadline(std::chrono::milliseconds(yqtest::ScaledMs(20000)), [&cut, peer] {
                cut = true;
                shutdown(peer, SHUT_RDWR);
            });
            for (std::string &frame : frames) {
                taken += m_io->Send(m_channel, frame) ? 1 : 0;
            }
        }
        EXPECT_FALSE(cut) << "a send waited for the peer";
        EXPECT_EQ(c.allTaken, taken == c.count) << taken;
        if (c.readChunk > 0) {
            EXPECT_EQ(sent, ReadFrames(Peer(), sent.size(), c.readChunk, std::chrono::milliseconds(c.readPauseMs)));
        }
        if (c.notBeforeMs < 0) {
            EXPECT_TRUE(m_io->WaitIdle(yqtest::ScaledMs(5000)));
            std::lock_guard<std::mutex> lock(m_seen.mutex);
            EXPECT_EQ(0, m_seen.closes) << m_seen.detail;
            continue;
        }
        ASSERT_TRUE(m_seen.WaitFor([&] { return m_seen.closes > 0; }, 10000));
        EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(c.notBeforeMs));
        EXPECT_EQ(IoThread::CloseReason::kUnresponsive, m_seen.reason);
        EXPECT_NE(std::string::npos, m_seen.detail.find(c.detail)) << m_seen.detail;
        EXPECT_FALSE(Send(Frame("late", 16))) << "sent on a channel given up";
        EXPECT_TRUE(m_io->WaitIdle(yqtest::ScaledMs(5000)));
        EXPECT_EQ(1, m_seen.closes);
    }
}

// The bound counts only what waits behind the frame being written: of that
// frame, neither the part the channel took nor the rest that waits for the
// peer. The peer takes nothing; frames behind a first one the channel took
// part of fill the bound exactly, or pass it by one byte.
TEST_F(IoThreadChannels, TheBoundCountsWhatWaitsBehindTheFrameBeingWritten) {
    m_io->SetStallLimit(std::chrono::milliseconds(600000));
    const struct {
        const char *name;
        size_t behind; // bytes of the frames behind the first
        bool refused;  // the last frame is refused and the peer given up
    } cases[] = {
        {"up to the bound", IoThread::kMaxWaitingBytes, false},
        {"one byte more", IoThread::kMaxWaitingBytes + 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        const std::string first = Frame("first", 8 * 1024 * 1024);
        ASSERT_TRUE(Send(first));
        int taken = 0;
        ASSERT_EQ(0, ioctl(Peer(), FIONREAD, &taken));
        // Larger than what the channel took of the first frame, so that a
        // count short by that part never wraps below zero.
        const std::string middle = Frame("middle", 8 * 1024 * 1024);
        ASSERT_GT(taken, 0);
        ASSERT_LT(size_t(taken), std::min(first.size(), middle.size())) << "the first frame went out whole";
        EXPECT_TRUE(Send(middle));
        ASSERT_EQ(!c.refused, Send(Frame("last", TextForFrame("last", c.behind - middle.size()))));
        ASSERT_TRUE(m_io->WaitIdle(yqtest::ScaledMs(5000)));
        if (!c.refused) {
            std::lock_guard<std::mutex> lock(m_seen.mutex);
            EXPECT_EQ(0, m_seen.closes) << m_seen.detail;
            continue;
        }
        ASSERT_TRUE(m_seen.WaitFor([&] { return m_seen.closes > 0; }, 10000));
        EXPECT_EQ(IoThread::CloseReason::kUnresponsive, m_seen.reason);
        EXPECT_EQ(std::to_string(c.behind) +
                      " bytes would wait on its channel behind the frame being written, past the bound of " +
                      std::to_string(IoThread::kMaxWaitingBytes),
                  m_seen.detail);
    }
}

// The peer starts reading only once frames wait, and then a few KiB at a
// time while more are sent: later sends queue behind the waiting frames
// while room opens now and then.
TEST_F(IoThreadChannels, APeerThatReadsSlowlyGetsEveryFrameWholeAndInOrder) {
    constexpr int kFrames = 60;
    std::vector<std::string> frames;
    std::vector<std::string> sent;
    for (int i = 0; i < kFrames; ++i) {
        const size_t bytes = size_t(i % 4 == 0 ? 300 * 1024 : 1 + i * 997);
        frames.push_back(Frame("n" + std::to_string(i), bytes));
        sent.push_back("n" + std::to_string(i) + ":" + std::to_string(bytes));
    }
    std::mutex mutex;
    std::condition_variable changed;
    bool start = false;
    std::vector<std::string> names;
    m_peer = std::thread([&] {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return start; });
        }
        names = ReadFrames(Peer(), kFrames, 4096, std::chrono::milliseconds(0));
    });
    for (int i = 0; i < kFrames; ++i) {
        if (i == kFrames / 2) {
            std::lock_guard<std::mutex> lock(mutex);
            start = true;
            changed.notify_all();
        }
        EXPECT_TRUE(Send(frames[size_t(i)])) << i;
    }
    m_peer.join();
    EXPECT_EQ(sent, names);
    EXPECT_EQ(0, m_seen.closes);
}

TEST_F(IoThreadChannels, MessagesHeldPastTheBoundGiveThePeerUp) {
    const std::string frame = Frame("big", 8 * 1024 * 1024);
    const size_t fit = IoThread::kMaxHeldBytes / (frame.size() - 4);
    const struct {
        const char *name;
        bool keepHeld;
        size_t delivered;
        int closes;
    } cases[] = {
        {"taken at once", false, 10, 0},
        {"kept", true, fit, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Open(c.keepHeld);
        m_peer = std::thread([&] {
            for (int i = 0; i < 10 && WriteAll(Peer(), frame); ++i) {
            }
        });
        ASSERT_TRUE(m_seen.WaitFor([&] { return m_seen.messages.size() == 10 || m_seen.closes > 0; }, 20000));
        m_peer.join();
        ASSERT_TRUE(m_io->WaitIdle(yqtest::ScaledMs(5000)));
        std::lock_guard<std::mutex> lock(m_seen.mutex);
        EXPECT_EQ(c.delivered, m_seen.messages.size());
        EXPECT_EQ(c.closes, m_seen.closes);
        if (c.closes > 0) {
            EXPECT_EQ(IoThread::CloseReason::kUnresponsive, m_seen.reason);
            EXPECT_NE(std::string::npos, m_seen.detail.find("wait to be taken")) << m_seen.detail;
        }
        m_seen.held.clear();
    }
}

// While the pump reads the channels itself, a frame too large to decode
// in one of its passes is decoded on the IO thread instead.
TEST_F(IoThreadChannels, ThePumpLeavesLargeFramesToTheIoThread) {
    const std::thread::id pump = std::this_thread::get_id();
    const std::vector<std::string> frames = {Frame("small", 16), Frame("large", 1024 * 1024), Frame("small", 200),
                                             Frame("large", 3 * 1024 * 1024), Frame("small", 16 * 1024)};
    bool looping = false;
    const auto deadline = Clock::now() + std::chrono::milliseconds(yqtest::ScaledMs(20000));
    while (!looping && Clock::now() < deadline) {
        looping = m_io->ReadChannelsNow();
    }
    ASSERT_TRUE(looping);
    m_peer = std::thread([&] {
        for (const std::string &frame : frames) {
            WriteAll(Peer(), frame);
        }
    });
    const auto done = [&] {
        std::lock_guard<std::mutex> lock(m_seen.mutex);
        return m_seen.messages.size() == frames.size();
    };
    while (!done() && Clock::now() < deadline) {
        m_io->ReadChannelsNow();
    }
    m_peer.join();
    std::lock_guard<std::mutex> lock(m_seen.mutex);
    ASSERT_EQ(frames.size(), m_seen.messages.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(i % 2 == 0 ? "small" : "large", m_seen.messages[i].name) << i;
        if (m_seen.messages[i].name == "large") {
            EXPECT_NE(pump, m_seen.messages[i].thread) << "decoded on the pump: " << i;
        }
    }
}
