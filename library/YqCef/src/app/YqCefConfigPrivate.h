/*
 * Keeps the fields behind YqCefConfig. Text fields count as unset when empty, and QVariant fields
 * count as unset while invalid. The settings filler applies only the values that are set.
 */
#pragma once

#include "YqCefConfig.h"
#include "cef_types.h"

#include <string>
#include <unordered_map>

class YqCefConfigPrivate {
public:
    YqCefConfigPrivate();
    YqCefConfigPrivate(const YqCefConfigPrivate &other);
    YqCefConfigPrivate &operator=(const YqCefConfigPrivate &other) = default;

    // Fills a zeroed engine settings structure with what is set; null
    // arguments do nothing.
    static void FillEngineSettings(const YqCefConfig *config, cef_settings_t *settings);

    std::string locale;
    // Because this is not empty, the engine gets this agent unless the caller sets its own.
    // Setting an empty string falls back to the engine's default.
    std::string userAgent = "CefView/1.0 (Unknown; en-us)";
    std::string cachePath;
    std::string userDataPath;
    std::string bridgeObjectName;
    std::string acceptLanguageList;
    std::string localesDirectoryPath;
    std::string browserSubProcessPath;
    std::string resourceDirectoryPath;
    YqCefConfig::LogLevel logLevel = YqCefConfig::LOGSEVERITY_DEFAULT;
    // This has a value from the start, so the flag is always handed to the engine.
    QVariant windowlessRenderingEnabled = false;
    // These three start invalid, so the engine keeps its own choice until a setter runs.
    QVariant persistSessionCookies;
    QVariant persistUserPreferences;
    QVariant remoteDebuggingPort;
    // Opaque white starts valid, so a background colour is always written.
    QVariant backgroundColor = QColor(255, 255, 255, 255);
    QString cefLogFilePath;
    std::unordered_map<std::string, std::string> commandLineSwitches;

private:
    void SetPathDefaults();
};
