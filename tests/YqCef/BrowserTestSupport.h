#pragma once

// Browser tests: a Qt application with widgets, the engine started on the
// test child, and a delegate that records what the handler tells it.

#include "BrowserEngineControl.h"
#include "CefTestSupport.h"
#include "TempDir.h"
#include "YqCefConfig.h"
#include "YqCefHandlerDelegate.h"
#include "YqCefManager.h"

#include <QApplication>
#include <QString>
#include <QStringList>

#include <fstream>
#include <string>
#include <vector>

namespace cef_test {

inline QApplication *WidgetApp() {
    if (QCoreApplication::instance() == nullptr) {
        static std::string program = yqos::CurrentExecutablePath();
        static int argc = 1;
        static char *argv[] = {program.data(), nullptr};
        new QApplication(argc, argv); // for the whole test program
    }
    return qobject_cast<QApplication *>(QCoreApplication::instance());
}

// The engine, running for one test, logging at INFO into a file of its own;
// its renderers are the engine's test child, or the render program (with
// the page bridge) when asked.
class EngineRun {
public:
    explicit EngineRun(bool renderProgram = false) {
        BrowserEngineControl::Reset();
        m_config.setBrowserSubProcessPath(
            QString::fromStdString(renderProgram ? yqos::CurrentExecutableDir() + "/YqCefRender" : TestChildPath()));
        m_config.setLogLevel(YqCefConfig::LOGSEVERITY_INFO);
        m_config.SetCefLogFilePath(QString::fromStdString(LogPath()));
        m_config.setWindowlessRenderingEnabled(true);
        YqCefManager::GetInstance()->SetCefConfig(&m_config);
        static std::string program = yqos::CurrentExecutablePath();
        static char *argv[] = {program.data(), nullptr};
        m_started = YqCefManager::GetInstance()->Initialize(1, argv);
    }
    ~EngineRun() {
        YqCefManager::GetInstance()->UnInitialize();
        YqCefManager::GetInstance()->SetCefConfig(nullptr);
    }
    EngineRun(const EngineRun &) = delete;
    EngineRun &operator=(const EngineRun &) = delete;

    bool started() const { return m_started; }
    std::string LogPath() const { return (m_dir.path() / "engine.log").string(); }
    std::string Log() const { return ReadFile(LogPath()); }
    const TempDir &dir() const { return m_dir; }

    // A file:// page with the given body.
    std::string Page(const std::string &name, const std::string &html) const {
        const auto path = m_dir.path() / name;
        std::ofstream(path) << html;
        return "file://" + path.string();
    }

private:
    bool m_app = (WidgetApp(), true); // the configuration wants the application first
    TempDir m_dir;
    YqCefConfig m_config;
    bool m_started = false;
};

// Records every delegate call as a line ("OnAfterCreated 3", ...), the last
// painted frame and the browsers it was given.
class RecordingDelegate : public YqCefHandlerDelegate {
public:
    void OnLoadingStateChange(CefRefPtr<CefBrowser> browser, bool isLoading, bool canGoBack,
                              bool canGoForward) override {
        Record("OnLoadingStateChange", browser, QString("%1 %2 %3").arg(isLoading).arg(canGoBack).arg(canGoForward));
    }
    void OnLoadStart(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, CefLoadHandler::TransitionType) override {
        Record("OnLoadStart", browser);
    }
    void OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, int status) override {
        Record("OnLoadEnd", browser, QString::number(status));
    }
    void OnLoadError(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame>, CefLoadHandler::ErrorCode code,
                     const CefString &, const CefString &url) override {
        Record("OnLoadError", browser, QString("%1 %2").arg(int(code)).arg(QString::fromStdString(url.ToString())));
    }
    void OnPaint(CefRefPtr<CefBrowser> browser, CefRenderHandler::PaintElementType, const CefRenderHandler::RectList &,
                 const void *buffer, int width, int height) override {
        Record("OnPaint", browser, QString("%1x%2").arg(width).arg(height));
        const auto *bytes = static_cast<const uint8_t *>(buffer);
        lastFrame.assign(bytes, bytes + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        lastWidth = width;
        lastHeight = height;
        ++paints;
    }
    void GetViewRect(CefRefPtr<CefBrowser> browser, CefRect &rect) override {
        Record("GetViewRect", browser);
        rect = CefRect(0, 0, viewWidth, viewHeight);
    }
    void OnAfterCreated(CefRefPtr<CefBrowser> browser) override {
        Record("OnAfterCreated", browser);
        browsers.push_back(browser);
    }
    void OnBeforeClose(CefRefPtr<CefBrowser> browser) override { Record("OnBeforeClose", browser); }
    bool DoClose(CefRefPtr<CefBrowser> browser) override {
        Record("DoClose", browser);
        return false;
    }
    void OnInvokeMethod(const QString &method, const QString &argument) override {
        calls.append("OnInvokeMethod " + method + " " + argument);
    }

    bool Saw(const QString &prefix) const {
        for (const QString &call : calls) {
            if (call.startsWith(prefix)) {
                return true;
            }
        }
        return false;
    }
    int Count(const QString &prefix) const {
        int count = 0;
        for (const QString &call : calls) {
            count += call.startsWith(prefix) ? 1 : 0;
        }
        return count;
    }
    // Whether every pixel of the last frame is argb.
    bool FrameIs(uint32_t argb) const {
        if (lastFrame.empty()) {
            return false;
        }
        for (size_t i = 0; i < lastFrame.size(); i += 4) {
            const uint32_t pixel = uint32_t(lastFrame[i]) | uint32_t(lastFrame[i + 1]) << 8 |
                                   uint32_t(lastFrame[i + 2]) << 16 | uint32_t(lastFrame[i + 3]) << 24;
            if (pixel != argb) {
                return false;
            }
        }
        return true;
    }

    QStringList calls;
    std::vector<CefRefPtr<CefBrowser>> browsers;
    std::vector<uint8_t> lastFrame;
    int lastWidth = 0;
    int lastHeight = 0;
    int paints = 0;
    int viewWidth = 64;
    int viewHeight = 48;

private:
    void Record(const char *name, const CefRefPtr<CefBrowser> &browser, const QString &extra = QString()) {
        QString line = QString("%1 %2").arg(name).arg(browser != nullptr ? browser->GetIdentifier() : -1);
        if (!extra.isEmpty()) {
            line += " " + extra;
        }
        calls.append(line);
    }
};

} // namespace cef_test
