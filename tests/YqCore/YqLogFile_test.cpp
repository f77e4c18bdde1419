// The log file as a whole: start-up in a prepared folder, the line format, the
// repeat rule and writers on many threads.
#include "TempDir.h"
#include "YqLog.h"
#include "YqLogDef.h"
#include "YqLogFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

ScopedConfigHome *g_home = nullptr;
std::set<std::string> g_before;

std::string FileName(int second, const char *prefix = "") {
    char name[64];
    snprintf(name, sizeof name, "%s2020-01-01-10-00-%02d.log", prefix, second);
    return name;
}

fs::path LogPath() {
    std::string current;
    YqLog::GetInstance()->GetCurrentLog(current);
    return g_home->path() / "Mivora" / "log" / current;
}

// Lines written after the marker line (exclusive), message parts only.
std::vector<std::string> LinesAfter(const std::string &marker) {
    std::ifstream in(LogPath());
    std::vector<std::string> lines;
    std::string line;
    bool found = false;
    while (std::getline(in, line)) {
        if (found) {
            lines.push_back(line);
        } else if (line.find(marker) != std::string::npos) {
            found = true;
        }
    }
    return lines;
}

std::string Message(const std::string &line) {
    const auto pos = line.find("---> ");
    return pos == std::string::npos ? line : line.substr(pos + 5);
}

} // namespace

class LogFile : public testing::Test {
protected:
    static void SetUpTestSuite() {
        g_home = new ScopedConfigHome();
        const fs::path folder = g_home->path() / "Mivora" / "log";
        fs::create_directories(folder);
        for (int i = 0; i < 21; ++i) {
            std::ofstream(folder / FileName(i)) << "old";
        }
        std::ofstream(folder / FileName(1, "cef_")) << "old";
        std::ofstream(folder / FileName(2, "cef_")) << "old";
        std::ofstream(folder / "notes.txt") << "mine";
        for (const auto &entry : fs::directory_iterator(folder)) {
            g_before.insert(entry.path().filename().string());
        }
        YqLog::GetInstance()->Init("");
    }
    static void TearDownTestSuite() {
        YqLog::GetInstance()->Release();
        delete g_home;
        g_home = nullptr;
    }
};

TEST_F(LogFile, InitNamesTheFileAndKeepsTwentyOldClientLogs) {
    std::string current;
    std::string last;
    std::string lastCef;
    YqLog::GetInstance()->GetCurrentLog(current);
    YqLog::GetInstance()->GetLastLog(last);
    YqLog::GetInstance()->GetLastCefLog(lastCef);
    EXPECT_TRUE(std::regex_match(current, std::regex(R"(\d{4}-\d{2}-\d{2}-\d{2}-\d{2}-\d{2}\.log)"))) << current;
    EXPECT_EQ(last, FileName(20));
    EXPECT_EQ(lastCef, FileName(1, "cef_"));

    std::set<std::string> after;
    for (const auto &entry : fs::directory_iterator(g_home->path() / "Mivora" / "log")) {
        after.insert(entry.path().filename().string());
    }
    std::set<std::string> expected = g_before;
    expected.erase(FileName(0)); // 21 old + this run's: the oldest goes
    expected.insert(current);
    EXPECT_EQ(after, expected);

    YqLog::GetInstance()->SetCurrentCefLog("cef_x.log");
    std::string cef;
    YqLog::GetInstance()->GetCurrentCefLog(cef);
    EXPECT_EQ(cef, "cef_x.log");
}

// Opened log files are the owner's only, also one that existed with wider bits.
TEST(LogFileMode, OpenedFilesAreTheOwnersOnly) {
    TempDir dir;
    for (const int before : {-1, 0644, 0666}) {
        const fs::path path = dir.path() / ("log-" + std::to_string(before) + ".log");
        if (before >= 0) {
            std::ofstream(path) << "old";
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(before)), 0);
        }
        YqLogFile file;
        ASSERT_TRUE(file.Open(path.string())) << before;
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u) << before;
    }
}

TEST_F(LogFile, LineFormatLevelsAndEmbeddedNewlines) {
    YQ_LOG_INFO("marker-format");
    YQ_LOG_DEBUG("debug never reaches the file");
    YQ_LOG_WARN("warn %d", 7);
    YQ_LOG_ERROR("first\nsecond\r\nthird");
    const std::vector<std::string> lines = LinesAfter("marker-format");
    ASSERT_EQ(lines.size(), 4u);
    const std::regex shape(
        R"(\[\d{2}:\d{2}:\d{2}\.\d{3}\]\[([EWID])\]\[tid:\d+\]\[YqLogFile_test\.cpp:\d+\]\[\w+\] ---> .*)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, shape)) << lines[0];
    EXPECT_EQ(m[1], "W");
    EXPECT_EQ(Message(lines[0]), "warn 7");
    // The id as the standard library prints it, from a thread that logged before too.
    std::ostringstream tid;
    tid << std::this_thread::get_id();
    EXPECT_EQ(lines[0].substr(14, 9 + tid.str().size()), "[W][tid:" + tid.str() + "]") << lines[0];
    EXPECT_EQ(Message(lines[1]), "first");
    // Every piece of one message carries the same time and tag.
    EXPECT_EQ(lines[2].substr(0, 15), lines[1].substr(0, 15));
    EXPECT_EQ(lines[3].substr(0, 15), lines[1].substr(0, 15));
    EXPECT_NE(lines[2].find("[E][tid:"), std::string::npos);
    EXPECT_TRUE(lines[2].size() >= 6 && lines[2].substr(lines[2].size() - 6) == "second") << lines[2];
    EXPECT_TRUE(lines[3].size() >= 5 && lines[3].substr(lines[3].size() - 5) == "third") << lines[3];
}

TEST_F(LogFile, RepeatsPastThirtyAreCountedNotWritten) {
    YQ_LOG_INFO("marker-repeat");
    for (int i = 0; i < 32; ++i) {
        YQ_LOG_INFO("same line %d", i % 10);
    }
    YQ_LOG_INFO("different line");
    const std::vector<std::string> lines = LinesAfter("marker-repeat");
    ASSERT_EQ(lines.size(), 33u); // first + 30 repeats + summary + the next line
    for (size_t i = 0; i < 31; ++i) {
        EXPECT_NE(lines[i].find("same line"), std::string::npos) << i;
    }
    EXPECT_TRUE(std::regex_match(lines[31],
                                 std::regex(R"(\d{2}:\d{2}:\d{2}\.\d{3}: Last log entry repeated for 1 more lines)")))
        << lines[31];
    EXPECT_EQ(Message(lines[32]), "different line");
}

TEST_F(LogFile, OtherCallSitesAndDistantSumsAreNotRepeats) {
    YQ_LOG_INFO("marker-sites");
    for (int i = 0; i < 40; ++i) {
        // Two format texts that print the same line.
        if (i % 2 == 0) {
            YQ_LOG_INFO("same text");
        } else {
            YQ_LOG_INFO("same %s", "text");
        }
    }
    for (int i = 0; i < 40; ++i) {
        // Seven extra 'z' bytes move the sum by 854: never a repeat of the line before.
        YQ_LOG_INFO("%s", i % 2 == 0 ? "short" : "shortzzzzzzz");
    }
    EXPECT_EQ(LinesAfter("marker-sites").size(), 80u);
}

// Two lines of one call site are repeats while their byte sums differ by
// less than the repeat range; a distance of exactly the range is not one.
TEST_F(LogFile, RepeatRangeIsExclusive) {
    static_assert(YqLog::kRepeatSumRange == 765, "the extras below are sized for 765");
    struct Case {
        const char *extra; // its byte sum is the distance between the two lines
        size_t written;    // of the 40 lines and the closing one
    };
    // 'U' is 85 and 'T' 84: nine 'U' sum to 765, eight and a 'T' to 764.
    for (const Case &c : {Case{"UUUUUUUUT", 31 + 1 + 1}, Case{"UUUUUUUUU", 40 + 1}}) {
        YQ_LOG_INFO("marker-range %s", c.extra);
        for (int i = 0; i < 40; ++i) {
            YQ_LOG_INFO("x%s", i % 2 == 0 ? "" : c.extra);
        }
        YQ_LOG_INFO("range closed");
        EXPECT_EQ(LinesAfter(std::string("marker-range ") + c.extra).size(), c.written) << c.extra;
    }
}

TEST_F(LogFile, ConcurrentWritersLoseAndInterleaveNothing) {
    YQ_LOG_INFO("marker-threads");
    const int kThreads = 4;
    const int kLines = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // Length differs per thread and alternates per line, so no line repeats its predecessor.
                const std::string pad(static_cast<size_t>(t * 20 + (i % 2) * 10), 'z');
                YQ_LOG_INFO("T%d-%05d %s", t, i, pad.c_str());
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    const std::vector<std::string> lines = LinesAfter("marker-threads");
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    std::set<std::string> seen;
    const std::regex shape(R"(T(\d)-(\d{5}) (z*))");
    for (const std::string &line : lines) {
        const std::string message = Message(line);
        std::smatch m;
        ASSERT_TRUE(std::regex_match(message, m, shape)) << line;
        EXPECT_EQ(m[3].length(), std::stoi(m[1]) * 20 + (std::stoi(m[2]) % 2) * 10);
        seen.insert(message.substr(0, 8));
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kThreads * kLines));
}

TEST_F(LogFile, MultiLineMessagesStayWholeBesideOtherWriters) {
    YQ_LOG_INFO("marker-pieces");
    const int kThreads = 4;
    const int kMessages = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kMessages; ++i) {
                const std::string pad(static_cast<size_t>((i % 2) * 10), 'z');
                YQ_LOG_WARN("M%d-%03d a%s\nM%d-%03d b\r\nM%d-%03d c", t, i, pad.c_str(), t, i, t, i);
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    const std::vector<std::string> lines = LinesAfter("marker-pieces");
    ASSERT_EQ(lines.size(), static_cast<size_t>(3 * kThreads * kMessages));
    for (size_t i = 0; i < lines.size(); i += 3) {
        // The first piece carries the prefix; the other two follow it at once.
        const std::string id = Message(lines[i]).substr(0, 6);
        EXPECT_TRUE(lines[i + 1].size() >= 8 && lines[i + 1].substr(lines[i + 1].size() - 8) == id + " b")
            << lines[i + 1];
        EXPECT_TRUE(lines[i + 2].size() >= 8 && lines[i + 2].substr(lines[i + 2].size() - 8) == id + " c")
            << lines[i + 2];
        EXPECT_EQ(lines[i + 1].substr(0, 30), lines[i].substr(0, 30));
    }
}
