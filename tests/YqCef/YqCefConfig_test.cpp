// The engine configuration: defaults, what reaches the engine's settings and
// value semantics.
#include "CefTestSupport.h"
#include "YqCefConfig.h"
#include "YqCefConfigPrivate.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

class YqCefConfigTest : public testing::Test {
protected:
    void SetUp() override { cef_test::QtApp(); }
    static cef_settings_t Fill(const YqCefConfig &config) {
        cef_settings_t settings{};
        YqCefConfigPrivate::FillEngineSettings(&config, &settings);
        return settings;
    }
    static std::string AppFile(const char *name) {
        return QDir(QCoreApplication::applicationDirPath()).filePath(name).toStdString();
    }
};

} // namespace

TEST_F(YqCefConfigTest, DefaultsFillOnlyWhatTheyHold) {
    const cef_settings_t s = Fill(YqCefConfig());
    EXPECT_EQ(0, s.windowless_rendering_enabled);
    EXPECT_EQ(AppFile("YqCefRender"), s.browser_subprocess_path.ToString());
    EXPECT_EQ(AppFile("resources"), s.resources_dir_path.ToString());
    EXPECT_EQ(AppFile("resources/locales"), s.locales_dir_path.ToString());
    EXPECT_EQ("CefView/1.0 (Unknown; en-us)", s.user_agent.ToString());
    EXPECT_EQ(0xFFFFFFFFu, s.background_color);
    EXPECT_EQ(LOGSEVERITY_DEFAULT, s.log_severity);
    EXPECT_TRUE(s.cache_path.empty());
    EXPECT_TRUE(s.locale.empty());
    EXPECT_TRUE(s.accept_language_list.empty());
    EXPECT_TRUE(s.user_data_path.empty());
    EXPECT_TRUE(s.log_file.empty());
    EXPECT_EQ(0, s.persist_session_cookies);
    EXPECT_EQ(0, s.persist_user_preferences);
    EXPECT_EQ(0, s.remote_debugging_port);

    const YqCefConfig config;
    EXPECT_FALSE(config.persistSessionCookies().isValid());
    EXPECT_FALSE(config.remoteDebuggingPort().isValid());
    EXPECT_EQ(QVariant(false), config.WindowlessRenderingEnabled());
    EXPECT_EQ(QColor(255, 255, 255, 255), config.backgroundColor().value<QColor>());
}

TEST_F(YqCefConfigTest, SettersReachTheirFields) {
    YqCefConfig c;
    c.setLocale("zh-CN");
    c.setUserAgent("Agent/2");
    c.setCachePath("/tmp/cache");
    c.setUserDataPath("/tmp/data");
    c.setAcceptLanguageList("zh,en");
    c.setBrowserSubProcessPath("/opt/render");
    c.setResourceDirectoryPath("/opt/res");
    c.setLocalesDirectoryPath("/opt/loc");
    c.setLogLevel(YqCefConfig::LOGSEVERITY_WARNING);
    c.setWindowlessRenderingEnabled(true);
    c.setPersistSessionCookies(false);
    c.setPersistUserPreferences(true);
    c.setRemoteDebuggingPort(1234);
    c.setBackgroundColor(QColor(1, 2, 3, 4));
    const cef_settings_t s = Fill(c);
    EXPECT_EQ("zh-CN", s.locale.ToString());
    EXPECT_EQ("Agent/2", s.user_agent.ToString());
    EXPECT_EQ("/tmp/cache", s.cache_path.ToString());
    EXPECT_TRUE(s.user_data_path.empty()) << "stored and returned only";
    EXPECT_EQ("/tmp/data", c.userDataPath().toStdString());
    EXPECT_EQ("zh,en", s.accept_language_list.ToString());
    EXPECT_EQ("/opt/render", s.browser_subprocess_path.ToString());
    EXPECT_EQ("/opt/res", s.resources_dir_path.ToString());
    EXPECT_EQ("/opt/loc", s.locales_dir_path.ToString());
    EXPECT_EQ(LOGSEVERITY_WARNING, s.log_severity);
    EXPECT_EQ(1, s.windowless_rendering_enabled);
    EXPECT_EQ(0, s.persist_session_cookies);
    EXPECT_TRUE(c.persistSessionCookies().isValid()) << "an explicit false";
    EXPECT_EQ(1, s.persist_user_preferences);
    EXPECT_EQ(1234, s.remote_debugging_port);
    EXPECT_EQ(QColor(1, 2, 3, 4).rgba(), s.background_color);
}

TEST_F(YqCefConfigTest, EmptyTextsKeepTheEngineDefaults) {
    YqCefConfig c;
    c.setCachePath("/tmp/cache");
    c.setCachePath("");
    c.setUserAgent("");
    c.setBrowserSubProcessPath("");
    EXPECT_TRUE(Fill(c).cache_path.empty());
    EXPECT_TRUE(Fill(c).user_agent.empty());
    EXPECT_TRUE(Fill(c).browser_subprocess_path.empty());
    // The locales folder goes only with a resource folder.
    c.setResourceDirectoryPath("");
    c.setLocalesDirectoryPath("/opt/loc");
    EXPECT_TRUE(Fill(c).resources_dir_path.empty());
    EXPECT_TRUE(Fill(c).locales_dir_path.empty());
}

TEST_F(YqCefConfigTest, PortIsSignExtendedAndLogPathKeptExactly) {
    YqCefConfig c;
    c.setRemoteDebuggingPort(short(0xFFFF));
    EXPECT_EQ(QVariant(-1), c.remoteDebuggingPort());
    c.setRemoteDebuggingPort(short(40000));
    EXPECT_EQ(40000 - 65536, c.remoteDebuggingPort().toInt());
    const QString path = QString::fromUtf8("/tmp/日志/cef_1.log");
    c.SetCefLogFilePath(path);
    EXPECT_EQ(path, c.GetCefLogFilePath());
}

TEST_F(YqCefConfigTest, CopiesAreIndependent) {
    YqCefConfig a;
    a.setLocale("en");
    a.setPersistSessionCookies(true);
    YqCefConfig b(a);
    YqCefConfig c;
    c = a;
    a.setLocale("fr");
    b.setBackgroundColor(Qt::red);
    c.setUserAgent("c");
    EXPECT_EQ("en", b.locale().toStdString());
    EXPECT_EQ("en", c.locale().toStdString());
    EXPECT_EQ(QVariant(true), c.persistSessionCookies());
    EXPECT_EQ(QColor(255, 255, 255, 255), a.backgroundColor().value<QColor>());
    EXPECT_EQ("CefView/1.0 (Unknown; en-us)", a.userAgent().toStdString());
}

TEST_F(YqCefConfigTest, NoConfigurationFillsNothing) {
    cef_settings_t s{};
    YqCefConfigPrivate::FillEngineSettings(nullptr, &s);
    EXPECT_TRUE(s.browser_subprocess_path.empty());
    EXPECT_TRUE(s.user_agent.empty());
    EXPECT_EQ(0u, s.background_color);
    const YqCefConfig config;
    YqCefConfigPrivate::FillEngineSettings(&config, nullptr); // no crash
}

TEST_F(YqCefConfigTest, TravelsInsideQVariant) {
    EXPECT_NE(QMetaType::UnknownType, QMetaType::type("YqCefConfig"));
    EXPECT_NE(QMetaType::UnknownType, QMetaType::type("YqCefSetting"));
    EXPECT_NE(QMetaType::UnknownType, QMetaType::type("YqCefEvent"));
    YqCefConfig config;
    config.setLocale("de");
    const QVariant v = QVariant::fromValue(config);
    EXPECT_EQ("de", v.value<YqCefConfig>().locale().toStdString());
}
