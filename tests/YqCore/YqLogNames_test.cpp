// Name rules of the log folder: which names are logs, which are deleted, which
// are reported as the previous run's.
#include "TempDir.h"
#include "YqLog.h"

#include <gtest/gtest.h>

#include <util/platform.h>

#include <fstream>

namespace fs = std::filesystem;

// Lifts YqLog's protected helpers into public scope so the tests can call them through the class
// name, with no log instance.
class YqLogProbe : public YqLog {
public:
    using YqLog::ConvertLogName;
    using YqLog::DeleteOldestFile;
    using YqLog::GetLastCefLog;
    using YqLog::GetLastLog;
};

// One parse case: whether the "cef_" prefix is required, the file name, and the stamp
// ConvertLogName must return, with 0 meaning the name is not a log of that kind.
struct NameCase {
    bool withPrefix;
    const char *name;
    uint64_t stamp;
};

class LogNameParse : public testing::TestWithParam<NameCase> {};

TEST_P(LogNameParse, GivesStampOrZero) {
    EXPECT_EQ(YqLogProbe::ConvertLogName(GetParam().withPrefix, GetParam().name), GetParam().stamp) << GetParam().name;
}

// Six dash-separated digit runs are joined as written into one number, so "2024-1-2-3-4-5" gives
// 202412345 and not a zero-padded stamp. Five runs, a prefix that is missing or unexpected, a run
// that overflows 64 bits, or an empty name all give 0. Cases are named caseN because the file
// names hold characters that gtest rejects in test names.
INSTANTIATE_TEST_SUITE_P(
    Names, LogNameParse,
    testing::Values(NameCase{false, "2024-01-02-03-04-05.log", 20240102030405ULL},
                    NameCase{false, "2024-1-2-3-4-5", 202412345ULL},                // runs joined as written
                    NameCase{false, "2024 -01-02-03-04-05.log", 20240102030405ULL}, // blanks skipped
                    NameCase{false, "2024-01-02-03-04.log", 0}, NameCase{false, "notes.txt", 0},
                    NameCase{false, "cef_2024-01-02-03-04-05.log", 0},
                    NameCase{true, "cef_2024-01-02-03-04-05.log", 20240102030405ULL},
                    NameCase{true, "cef-2024-01-02-03-04-05.log", 0}, NameCase{true, "2024-01-02-03-04-05.log", 0},
                    NameCase{false, "99999999999-99999999999-9-9-9-9.log", 0}, // does not fit 64 bits
                    NameCase{false, "", 0}),
    [](const testing::TestParamInfo<NameCase> &info) { return "case" + std::to_string(info.index); });

// Creates the log folder under a temporary config home; Count counts every entry there, including
// hidden files and directories.
class LogFolder : public testing::Test {
protected:
    void SetUp() override {
        folder = home.path() / "Mivora" / "log";
        fs::create_directories(folder);
    }
    // Creates or truncates a file holding one byte.
    void Touch(const std::string &name) { std::ofstream(folder / name) << "x"; }
    size_t Count() const {
        return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
    }

    ScopedConfigHome home;
    fs::path folder;
};

// There are 21 client logs with seconds 10 to 30 and exactly 20 browser logs. A kind is trimmed
// only when it holds more than twenty files, and then only the entry with the smallest stamp goes,
// here second 10.
TEST_F(LogFolder, DeletesOnlyTheOldestOfAKindAndOnlyPastTwenty) {
    char name[64];
    for (int i = 0; i < 21; ++i) {
        snprintf(name, sizeof name, "2024-01-01-10-00-%02d.log", 10 + i);
        Touch(name);
    }
    for (int i = 0; i < 20; ++i) {
        snprintf(name, sizeof name, "cef_2023-01-01-10-00-%02d.log", 10 + i);
        Touch(name);
    }
    Touch("notes.txt");
    Touch(".2000-01-01-00-00-00.log"); // hidden: not counted, never deleted
    // A directory with a log-shaped name is counted by Count but must survive deletion.
    fs::create_directory(folder / "1999-01-01-00-00-00.log");

    YqLogProbe::DeleteOldestFile(true, "Mivora/log"); // 20 browser logs: nothing goes
    YqLogProbe::DeleteOldestFile(false, "Mivora/log");
    EXPECT_FALSE(fs::exists(folder / "2024-01-01-10-00-10.log"));
    EXPECT_TRUE(fs::exists(folder / "2024-01-01-10-00-11.log"));
    EXPECT_TRUE(fs::exists(folder / "cef_2023-01-01-10-00-10.log"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder / ".2000-01-01-00-00-00.log"));
    // The count is 20 client logs, 20 browser logs, and three others: notes.txt, the hidden file
    // and the directory.
    EXPECT_EQ(Count(), 20u + 20u + 3u);

    // A second call with exactly twenty client logs left deletes nothing, so one call removes at
    // most one file.
    YqLogProbe::DeleteOldestFile(false, "Mivora/log"); // 20 left: stays
    EXPECT_EQ(Count(), 20u + 20u + 3u);
}

// GetLastLog leaves its output alone when the folder holds no match, while GetLastCefLog clears
// it.
TEST_F(LogFolder, FindsTheNewestClientLogAndTheSecondNewestBrowserLog) {
    std::string last = "stale";
    std::string lastCef = "stale";
    YqLogProbe::GetLastLog(false, "Mivora/log", last);
    YqLogProbe::GetLastCefLog(true, "Mivora/log", lastCef);
    EXPECT_EQ(last, "stale"); // untouched on an empty folder
    EXPECT_EQ(lastCef, "");

    // Files are touched out of stamp order, so the result follows the stamp in the name and not
    // creation order. The crashpad file has a later stamp but matches neither prefix rule.
    Touch("2024-01-01-10-00-00.log");
    Touch("2024-03-01-10-00-00.log");
    Touch("2024-02-01-10-00-00.log");
    Touch("cef_2024-05-01-10-00-00.log");
    Touch("cef_2024-04-01-10-00-00.log");
    Touch("cef_2024-06-01-10-00-00.log");
    Touch("crashpad_2099-01-01-00-00-00.log");
    Touch("readme.md");
    last.clear();
    YqLogProbe::GetLastLog(false, "Mivora/log", last);
    YqLogProbe::GetLastCefLog(true, "Mivora/log", lastCef);
    EXPECT_EQ(last, "2024-03-01-10-00-00.log");
    // The newest "c" log belongs to the running browser; the one before it is the last run's.
    EXPECT_EQ(lastCef, "cef_2024-06-01-10-00-00.log");
}
