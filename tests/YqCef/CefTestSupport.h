#pragma once

// Shared pieces of the browser library's tests: the Qt application, Qt
// warnings, bounded waits that keep the event loop going, and the record of
// the engine's test child.

#include "YqOsProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace cef_test {

inline QCoreApplication *QtApp() {
    if (QCoreApplication::instance() == nullptr) {
        static std::string program = yqos::CurrentExecutablePath();
        static int argc = 1;
        static char *argv[] = {program.data(), nullptr};
        new QCoreApplication(argc, argv); // for the whole test program
    }
    return QCoreApplication::instance();
}

// Qt warnings, collected while an instance lives.
class WarningCapture {
public:
    WarningCapture() {
        Lines().clear();
        m_previous = qInstallMessageHandler(&WarningCapture::Handler);
    }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    QStringList lines() const {
        std::lock_guard<std::mutex> lock(Mutex());
        return Lines();
    }

private:
    static QStringList &Lines() {
        static QStringList lines;
        return lines;
    }
    static std::mutex &Mutex() {
        static std::mutex mutex;
        return mutex;
    }
    static void Handler(QtMsgType type, const QMessageLogContext &, const QString &text) {
        if (type == QtWarningMsg) {
            std::lock_guard<std::mutex> lock(Mutex());
            Lines().append(text);
        }
    }
    QtMessageHandler m_previous = nullptr;
};

// Runs the Qt event loop until cond holds; false after the limit.
inline bool SpinUntil(const std::function<bool()> &cond, int limitMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
        if (timer.elapsed() > limitMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline std::string TestChildPath() {
    return yqos::CurrentExecutableDir() + "/BrowserTestChild";
}

// The arguments the test child was started with (it writes them to
// "<pid>.argv" in $YQ_BROWSER_ARGV_DIR).
inline std::vector<std::string> ChildArgs(const std::filesystem::path &dir, pid_t pid) {
    const std::filesystem::path path = dir / (std::to_string(pid) + ".argv");
    std::vector<std::string> args;
    if (!SpinUntil([&] { return std::filesystem::exists(path); })) {
        return args;
    }
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("arg ", 0) == 0) {
            args.push_back(line.substr(4));
        }
    }
    return args;
}

inline std::string ReadFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace cef_test
