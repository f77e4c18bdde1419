// Frames out of a channel however the bytes arrive: split at any point,
// several in one read, larger than one read, and a length above the cap.
#include "BrowserValueCodec.h"
#include "FrameReader.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using browser_engine::FrameReader;

std::string Frame(const std::string &payload) {
    std::string frame;
    for (int i = 0; i < 4; ++i) {
        frame += char((payload.size() >> (8 * i)) & 0xFF);
    }
    return frame + payload;
}

class FrameReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, m_ends), 0);
        // Room for the largest case in the socket, so writes never wait.
        const int size = 4 * 1024 * 1024;
        setsockopt(m_ends[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        setsockopt(m_ends[1], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    void TearDown() override {
        close(m_ends[0]);
        close(m_ends[1]);
    }
    void Write(const std::string &bytes) {
        ASSERT_EQ(write(m_ends[0], bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    // Reads until nothing is left and takes every whole frame on the way.
    std::vector<std::string> Drain() {
        std::vector<std::string> payloads;
        while (m_reader.ReadFrom(m_ends[1]) == FrameReader::Read::kData) {
            std::string_view payload;
            while (m_reader.NextFrame(payload) == FrameReader::Next::kFrame) {
                payloads.emplace_back(payload);
            }
        }
        return payloads;
    }

    int m_ends[2] = {-1, -1};
    FrameReader m_reader;
};

TEST_F(FrameReaderTest, FramesComeWholeHoweverTheBytesArrive) {
    const std::string big(3 * FrameReader::kChunk + 5, 'b');
    const std::string bytes = Frame("one") + Frame("") + Frame(big) + Frame("two");
    // Split at every kind of point: inside a length, inside a payload, between frames.
    const std::vector<size_t> cuts = {
        2, 5, 9, 11, 20, FrameReader::kChunk, 2 * FrameReader::kChunk + 1, bytes.size() - 5, bytes.size() - 1};
    std::vector<std::string> payloads;
    size_t at = 0;
    for (const size_t cut : cuts) {
        Write(bytes.substr(at, cut - at));
        at = cut;
        for (std::string &payload : Drain()) {
            payloads.push_back(std::move(payload));
        }
    }
    Write(bytes.substr(at));
    for (std::string &payload : Drain()) {
        payloads.push_back(std::move(payload));
    }
    ASSERT_EQ(payloads.size(), 4u);
    EXPECT_EQ(payloads[0], "one");
    EXPECT_EQ(payloads[1], "");
    EXPECT_EQ(payloads[2], big);
    EXPECT_EQ(payloads[3], "two");
}

TEST_F(FrameReaderTest, ManyFramesInOneReadAndTheEndOfTheChannel) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) {
        bytes += Frame(std::to_string(i));
    }
    Write(bytes);
    const std::vector<std::string> payloads = Drain();
    ASSERT_EQ(payloads.size(), 1000u);
    EXPECT_EQ(payloads.front(), "0");
    EXPECT_EQ(payloads.back(), "999");
    shutdown(m_ends[0], SHUT_WR);
    EXPECT_EQ(m_reader.ReadFrom(m_ends[1]), FrameReader::Read::kEnded);
}

TEST_F(FrameReaderTest, ALengthAboveTheCapIsRefused) {
    const uint32_t length = browser_codec::kMaxFrameBytes + 1;
    Write(std::string{char(length & 0xFF), char((length >> 8) & 0xFF), char((length >> 16) & 0xFF),
                      char((length >> 24) & 0xFF)} +
          "x");
    ASSERT_EQ(m_reader.ReadFrom(m_ends[1]), FrameReader::Read::kData);
    std::string_view payload;
    EXPECT_EQ(m_reader.NextFrame(payload), FrameReader::Next::kTooLarge);
    EXPECT_EQ(m_reader.ReadFrom(m_ends[1]), FrameReader::Read::kNothing);
}

} // namespace
