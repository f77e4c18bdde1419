/*
 * Tests how YqUpdateLogic fills one shared server version record from JSON text, and how
 * CheckAppVersion delivers the server answer through YqNetworkManager::sigCheckUpdateInfo. It also
 * tests the YqUpdater facade. ParseNetworkSoftVersionData merges: it copies only members that are
 * present with the expected JSON type. Several calls therefore add up in one record. The network
 * test runs against a local backend server that has the client config routes installed.
 */
#include "YqUpdateLogic.h"
#include "YqUpdater.h"

#include "Cache.h"
#include "NetworkTestEnv.h"
#include "SignalLog.h"
#include "YqClientConfigRoutes.h"
#include "YqNetworkManager.h"

#include <gtest/gtest.h>

namespace {

using Version = YqSoftwareVersion::tagYqSoftVersion;

// Packs the eight record members into a tuple, so one EXPECT_EQ compares the whole record and
// prints every field on failure.
auto Fields(const Version &v) {
    return std::make_tuple(v.strRemark, v.strUrl, v.strVersion, v.bIsFullUpdate, v.bIsMustUpdate, v.bIsAlert,
                           v.bIsUpdate, v.bIsGoOfficial);
}

TEST(YqUpdateLogic, ParsingTakesTypedMembersAndKeepsTheRest) {
    Version &record = YqUpdateLogic::GetServerSoftVersion();
    // The record is static and shared, so it is reset before the first comparison.
    record = Version();
    EXPECT_EQ(Fields(record), Fields(Version())); // empty and false at first

    YqUpdateLogic::ParseNetworkSoftVersionData(
        R"({"url": "https://download.yq.localhost/u.zip", "remark": "r1", "is_must_update": true, "is_alert": true})");
    // The second call adds version and is_update while keeping the first call's members. Members
    // never sent, full update and go official, stay false.
    YqUpdateLogic::ParseNetworkSoftVersionData(R"({"is_update": true, "version": "3.9.0.1"})");
    EXPECT_EQ(Fields(record), std::make_tuple(std::string("r1"), std::string("https://download.yq.localhost/u.zip"),
                                              std::string("3.9.0.1"), false, true, true, true, false));

    // Mistyped members, containers without members and non-JSON change nothing.
    const auto before = Fields(record);
    // A string "true" for a bool, a number for version, null for url and 0 for is_alert are all
    // skipped, as are arrays, scalars and text that does not parse.
    for (const char *text : {R"({"is_update": "true", "version": 3, "url": null, "is_alert": 0})", "[]", "null", "",
                             "not json", "42", R"("text")"}) {
        YqUpdateLogic::ParseNetworkSoftVersionData(text);
        EXPECT_EQ(Fields(record), before) << text;
    }
    YqUpdateLogic::ParseNetworkSoftVersionData(
        R"({"is_update": false, "is_full_update": true, "is_go_official": true, "is_must_update": false})");
    EXPECT_FALSE(record.bIsUpdate);
    EXPECT_TRUE(record.bIsFullUpdate);
    EXPECT_TRUE(record.bIsGoOfficial);
    EXPECT_FALSE(record.bIsMustUpdate);
    // GetServerSoftVersion returns the same object each time, which is why writing through record
    // is seen by the parser.
    EXPECT_EQ(&YqUpdateLogic::GetServerSoftVersion(), &record);
}

TEST(YqUpdateLogic, CheckAppVersionAnswersThroughTheSignal) {
    yqbackend::BackendServer server;
    yqtest::NetworkTestEnv env(server);
    yqbackend::AddClientConfigRoutes(server);
    YqNetworkManager::GetInstance()->Init();
    // Clears whatever the parsing test left in the shared record.
    YqUpdateLogic::GetServerSoftVersion() = Version();
    // Records each emission's code, text and flag, so the test can wait for the asynchronous
    // answer.
    yqtest::SignalLog<int, std::string, bool> log(YqNetworkManager::GetInstance(),
                                                  &YqNetworkManager::sigCheckUpdateInfo);
    // CheckAppVersion returns once the request is under way; the answer arrives later through the
    // signal.
    EXPECT_TRUE(YqUpdateLogic::CheckAppVersion("desk-1", true));
    ASSERT_TRUE(log.Wait(1));
    EXPECT_EQ(std::get<0>(log.Last()), 0);
    EXPECT_TRUE(std::get<2>(log.Last()));
    YqUpdateLogic::ParseNetworkSoftVersionData(std::get<1>(log.Last()));
    EXPECT_TRUE(YqUpdateLogic::GetServerSoftVersion().bIsUpdate);
    EXPECT_EQ(YqUpdateLogic::GetServerSoftVersion().strVersion, "3.9.0.1");

    // A failed check carries an empty text, which changes nothing.
    server.Answer("/_qt_client/yq.base.open.check_version/1.0.0", yqbackend::BackendResponse::Text("down", 503));
    EXPECT_TRUE(YqUpdateLogic::CheckAppVersion("desk-1", false));
    ASSERT_TRUE(log.Wait(2));
    EXPECT_EQ(log.Last(), std::make_tuple(10, std::string(), false));
    YqUpdateLogic::ParseNetworkSoftVersionData(std::get<1>(log.Last()));
    EXPECT_EQ(YqUpdateLogic::GetServerSoftVersion().strVersion, "3.9.0.1");
}

TEST(YqUpdater, FacadeOverTheDesktopImplementation) {
    YqUpdater *updater = YqUpdater::GetInstance();
    ASSERT_NE(updater, nullptr);
    // Repeated GetInstance calls return the same facade.
    EXPECT_EQ(updater, YqUpdater::GetInstance());
    EXPECT_TRUE(updater->Init());
    updater->CheckForUpdates();
    // Init still succeeds after an update check has been started.
    EXPECT_TRUE(updater->Init());
}

} // namespace
