// Stand-in for the user-interface program: a headless Qt program that drives
// the core library through start-up the way the real program does, printing
// each step and its result, and shuts it down cleanly.
#include "HostStartup.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv) {
    QCoreApplication qtApp(argc, argv);
    HostStartup host;
    int exitCode = HostStartup::FAILED;
    // Start-up runs inside the event loop, on the Qt main thread, as it
    // does in the real program.
    QTimer::singleShot(0, &qtApp, [&] {
        exitCode = host.Run();
        QCoreApplication::exit(exitCode);
    });
    const int loopCode = QCoreApplication::exec();
    std::printf("[host] exit %d\n", loopCode);
    return loopCode;
}
