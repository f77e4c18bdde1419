#pragma once

#include "YqCefExport.h"

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QVariant>

class YqCefConfigPrivate;

// The process-wide configuration of the browser engine. The host fills one
// object and hands its address to YqCefManager::SetCefConfig before
// YqCefManager::Initialize; it is read again whenever a YqCefSetting is made.
// Make it after the Qt application object: the path defaults come from the
// application's folder.
class YQCEF_EXPORT YqCefConfig {
public:
    // The engine's log severities, passed on unchanged.
    enum LogLevel {
        LOGSEVERITY_DEFAULT = 0,
        LOGSEVERITY_VERBOSE = 1,
        LOGSEVERITY_INFO = 2,
        LOGSEVERITY_WARNING = 3,
        LOGSEVERITY_ERROR = 4,
        LOGSEVERITY_DISABLE = 99
    };

    YqCefConfig();
    YqCefConfig(const YqCefConfig &other);
    YqCefConfig &operator=(const YqCefConfig &other);
    ~YqCefConfig();

    void setLocale(const QString &locale);
    const QString locale() const;
    void setUserAgent(const QString &agent);
    const QString userAgent() const;
    void setCachePath(const QString &path);
    const QString cachePath() const;
    void setUserDataPath(const QString &path);
    const QString userDataPath() const;
    void setBridgeObjectName(const QString &name);
    const QString bridgeObjectName() const;
    void setAcceptLanguageList(const QString &languages);
    const QString acceptLanguageList() const;
    void setLocalesDirectoryPath(const QString &path);
    const QString localesDirectoryPath() const;
    void setBrowserSubProcessPath(const QString &path);
    const QString browserSubProcessPath() const;
    void setResourceDirectoryPath(const QString &path);
    const QString resourceDirectoryPath() const;
    void setLogLevel(const LogLevel lvl);
    LogLevel logLevel() const;
    void setWindowlessRenderingEnabled(const bool enabled);
    const QVariant WindowlessRenderingEnabled() const;
    void setPersistSessionCookies(bool enabled);
    const QVariant persistSessionCookies() const;
    void setPersistUserPreferences(bool enabled);
    const QVariant persistUserPreferences() const;
    void setRemoteDebuggingPort(short port);
    const QVariant remoteDebuggingPort() const;
    void setBackgroundColor(const QColor &color);
    const QVariant backgroundColor() const;
    void SetCefLogFilePath(const QString &path);
    const QString GetCefLogFilePath() const;

    void addCommandLineSwitch(const QString &smitch);
    void addCommandLineSwitchWithValue(const QString &smitch, const QString &v);

private:
    YqCefConfigPrivate *d_ptr;
    Q_DECLARE_PRIVATE(YqCefConfig)
    friend class YqCefConfigPrivate;
    friend class YqCefManagerPrivate;
};

Q_DECLARE_METATYPE(YqCefConfig)
