#include "TempDir.h"
#include "YqLog.h"
#include "YqLogDef.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_seen;

void Capture(int, const char *format, va_list args, void *) {
    char text[4096];
    vsnprintf(text, sizeof text, format, args);
    g_seen.emplace_back(text);
}

} // namespace

TEST(LogOpenFailure, ReportsThroughThePreviousHandlerAndInstallsNothing) {
    ScopedConfigHome home; // no "Mivora/log" folder: the file cannot be opened
    g_seen.clear();        // an earlier run of this test in the process left its lines
    base_set_log_handler(Capture, nullptr);
    YqLog::GetInstance()->Init("");
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_NE(g_seen[0].find("] ---> Failed to open log file"), std::string::npos) << g_seen[0];

    YQ_LOG_INFO("still reaches the old handler");
    ASSERT_EQ(g_seen.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_empty(home.path()));
}
