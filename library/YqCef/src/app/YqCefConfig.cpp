/*
 * Holds the process configuration in a YqCefConfigPrivate. Its text fields are stored as
 * std::string and its optional flags as QVariant. Construction fills the three engine paths from
 * the application folder. FillEngineSettings then copies each set value into the engine's settings
 * structure and skips empty strings and invalid variants, which leaves the engine's own defaults.
 * Extra switches are kept in a map keyed by switch name.
 */
#include "YqCefConfig.h"

#include "YqCefConfigPrivate.h"

#include <QCoreApplication>
#include <QDir>

// The program's render subprocess lies beside it.
static const char *const kSubProcessName = "YqCefRender";

// The path defaults call QCoreApplication::applicationDirPath, so the Qt application object must
// already exist.
YqCefConfigPrivate::YqCefConfigPrivate() {
    SetPathDefaults();
}

// The defaults are computed before the fields are copied over them.
YqCefConfigPrivate::YqCefConfigPrivate(const YqCefConfigPrivate &other) {
    SetPathDefaults();
    *this = other;
}

// For an application folder D the defaults are D/YqCefRender, D/resources and D/resources/locales.
// Each is written with native separators.
void YqCefConfigPrivate::SetPathDefaults() {
    const QDir appDir(QCoreApplication::applicationDirPath());
    const QString resources = appDir.filePath("resources");
    browserSubProcessPath = QDir::toNativeSeparators(appDir.filePath(kSubProcessName)).toStdString();
    resourceDirectoryPath = QDir::toNativeSeparators(resources).toStdString();
    localesDirectoryPath = QDir::toNativeSeparators(QDir(resources).filePath("locales")).toStdString();
}

void YqCefConfigPrivate::FillEngineSettings(const YqCefConfig *config, cef_settings_t *settings) {
    if (config == nullptr || settings == nullptr) {
        return;
    }
    const YqCefConfigPrivate &d = *config->d_ptr;
    // The default false converts to int, so windowless rendering is always written, as 0 unless it
    // was turned on.
    if (d.windowlessRenderingEnabled.canConvert<int>()) {
        settings->windowless_rendering_enabled = d.windowlessRenderingEnabled.toInt();
    }
    if (!d.browserSubProcessPath.empty()) {
        settings->browser_subprocess_path = CefString(d.browserSubProcessPath);
    }
    // The locales path is written only together with a resource path, so clearing the resource
    // path also drops the locales path.
    if (!d.resourceDirectoryPath.empty()) {
        settings->resources_dir_path = CefString(d.resourceDirectoryPath);
        if (!d.localesDirectoryPath.empty()) {
            settings->locales_dir_path = CefString(d.localesDirectoryPath);
        }
    }
    if (!d.userAgent.empty()) {
        settings->user_agent = CefString(d.userAgent);
    }
    if (!d.cachePath.empty()) {
        settings->cache_path = CefString(d.cachePath);
    }
    if (!d.locale.empty()) {
        settings->locale = CefString(d.locale);
    }
    if (!d.acceptLanguageList.empty()) {
        settings->accept_language_list = CefString(d.acceptLanguageList);
    }
    if (d.persistSessionCookies.isValid()) {
        settings->persist_session_cookies = d.persistSessionCookies.toBool() ? 1 : 0;
    }
    if (d.persistUserPreferences.isValid()) {
        settings->persist_user_preferences = d.persistUserPreferences.toBool() ? 1 : 0;
    }
    // The colour is packed as a QRgb in 0xAARRGGBB form; the default opaque white gives
    // 0xFFFFFFFF.
    if (d.backgroundColor.canConvert<QColor>()) {
        settings->background_color = d.backgroundColor.value<QColor>().rgba();
    }
    if (d.remoteDebuggingPort.isValid()) {
        settings->remote_debugging_port = d.remoteDebuggingPort.toInt();
    }
    // The log level is always written, and its number passes through unchanged;
    // LOGSEVERITY_DISABLE writes 99.
    settings->log_severity = static_cast<cef_log_severity_t>(d.logLevel);
}

YqCefConfig::YqCefConfig() : d_ptr(new YqCefConfigPrivate()) {}

// The copy gets its own private object, so changing one configuration never changes the other.
YqCefConfig::YqCefConfig(const YqCefConfig &other) : d_ptr(new YqCefConfigPrivate(*other.d_ptr)) {}

// Assignment copies the fields into the existing private object, and the check stops an object
// from being copied onto itself.
YqCefConfig &YqCefConfig::operator=(const YqCefConfig &other) {
    if (this != &other) {
        *d_ptr = *other.d_ptr;
    }
    return *this;
}

YqCefConfig::~YqCefConfig() {
    delete d_ptr;
}

// Each text field is stored in UTF-8 by toStdString and read back by fromStdString, so any QString
// comes back unchanged.
#define YQCEF_TEXT_FIELD(getter, setter, field)                                                                        \
    void YqCefConfig::setter(const QString &value) {                                                                   \
        d_ptr->field = value.toStdString();                                                                            \
    }                                                                                                                  \
    const QString YqCefConfig::getter() const {                                                                        \
        return QString::fromStdString(d_ptr->field);                                                                   \
    }

YQCEF_TEXT_FIELD(locale, setLocale, locale)
YQCEF_TEXT_FIELD(userAgent, setUserAgent, userAgent)
YQCEF_TEXT_FIELD(cachePath, setCachePath, cachePath)
YQCEF_TEXT_FIELD(userDataPath, setUserDataPath, userDataPath)
YQCEF_TEXT_FIELD(bridgeObjectName, setBridgeObjectName, bridgeObjectName)
YQCEF_TEXT_FIELD(acceptLanguageList, setAcceptLanguageList, acceptLanguageList)
YQCEF_TEXT_FIELD(localesDirectoryPath, setLocalesDirectoryPath, localesDirectoryPath)
YQCEF_TEXT_FIELD(browserSubProcessPath, setBrowserSubProcessPath, browserSubProcessPath)
YQCEF_TEXT_FIELD(resourceDirectoryPath, setResourceDirectoryPath, resourceDirectoryPath)

#undef YQCEF_TEXT_FIELD

void YqCefConfig::setLogLevel(const LogLevel lvl) {
    d_ptr->logLevel = lvl;
}
YqCefConfig::LogLevel YqCefConfig::logLevel() const {
    return d_ptr->logLevel;
}

void YqCefConfig::setWindowlessRenderingEnabled(const bool enabled) {
    d_ptr->windowlessRenderingEnabled = enabled;
}
const QVariant YqCefConfig::WindowlessRenderingEnabled() const {
    return d_ptr->windowlessRenderingEnabled;
}

void YqCefConfig::setPersistSessionCookies(bool enabled) {
    d_ptr->persistSessionCookies = enabled;
}
const QVariant YqCefConfig::persistSessionCookies() const {
    return d_ptr->persistSessionCookies;
}

void YqCefConfig::setPersistUserPreferences(bool enabled) {
    d_ptr->persistUserPreferences = enabled;
}
const QVariant YqCefConfig::persistUserPreferences() const {
    return d_ptr->persistUserPreferences;
}

void YqCefConfig::setRemoteDebuggingPort(short port) {
    d_ptr->remoteDebuggingPort = int(port); // sign-extended: 0xFFFF reads as -1
}
const QVariant YqCefConfig::remoteDebuggingPort() const {
    return d_ptr->remoteDebuggingPort;
}

void YqCefConfig::setBackgroundColor(const QColor &color) {
    d_ptr->backgroundColor = color;
}
const QVariant YqCefConfig::backgroundColor() const {
    return d_ptr->backgroundColor;
}

void YqCefConfig::SetCefLogFilePath(const QString &path) {
    d_ptr->cefLogFilePath = path;
}
const QString YqCefConfig::GetCefLogFilePath() const {
    return d_ptr->cefLogFilePath;
}

// A second call with the same name replaces the entry. Calling addCommandLineSwitchWithValue("x",
// "1") and then addCommandLineSwitch("x") leaves x with no value.
void YqCefConfig::addCommandLineSwitch(const QString &smitch) {
    if (smitch.isEmpty()) {
        return;
    }
    d_ptr->commandLineSwitches[smitch.toStdString()] = std::string();
}

// An empty name or an empty value is ignored, so a switch never ends up with an empty value
// through this call.
void YqCefConfig::addCommandLineSwitchWithValue(const QString &smitch, const QString &v) {
    if (smitch.isEmpty() || v.isEmpty()) {
        return;
    }
    d_ptr->commandLineSwitches[smitch.toStdString()] = v.toStdString();
}
