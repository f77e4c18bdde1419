// Stand-in for the user-interface program: a headless Qt program that drives
// the core library through start-up the way the real program does, printing
// each step and its result, and shuts it down cleanly.
//
//     YqHost [--login=password|sms] [--rooms=N] [--logout] [--peer|--no-peer]
//
// Without a saved login it logs in with the local backend's test account,
// by password (the default) or by SMS code. --logout logs out at the end,
// so that the next run starts at the login view again.
#include "HostConnectMic.h"
#include "HostStartup.h"
#include "HostStep.h"
#include "YqConfig.h"
#include "YqTextLookup.h"

#include <QApplication>
#include <QTimer>
#include <util/bmem.h>

#include <cstdio>
#include <cstring>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
// As in the test programs: the leak check runs after main returns, when the
// engine has unloaded its plug-in modules and the graphics driver, and what
// they still hold could no longer be traced to them (nor suppressed by
// name). In AddressSanitizer builds modules stay loaded.
extern "C" int dlclose(void *) {
    return 0;
}
#endif

int main(int argc, char **argv) {
    HostLogin::Method method = HostLogin::Method::Password;
    int rooms = 1;
    bool logout = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--login=sms") == 0) {
            method = HostLogin::Method::SmsCode;
        } else if (std::strcmp(argv[i], "--logout") == 0) {
            logout = true;
        } else if (std::strcmp(argv[i], "--no-peer") == 0) {
            HostConnectMic::s_bPeerEnabled = false;
        } else if (std::strcmp(argv[i], "--peer") == 0) {
            HostConnectMic::s_bPeerEnabled = true;
        } else if (std::strncmp(argv[i], "--rooms=", 8) == 0 && std::strlen(argv[i]) == 9 && argv[i][8] >= '0' &&
                   argv[i][8] <= '9') {
            rooms = argv[i][8] - '0';
        } else if (std::strcmp(argv[i], "--login=password") != 0) {
            std::fprintf(stderr, "usage: %s [--login=password|sms] [--rooms=N] [--logout] [--peer|--no-peer]\n",
                         argv[0]);
            return 2;
        }
    }
    // Widgets: the browser pages are shown in (off-screen) host widgets.
    QApplication qtApp(argc, argv);
    int loopCode = 0;
    {
        HostStartup host(method, rooms, logout);
        int exitCode = HostStartup::FAILED;
        // Start-up runs inside the event loop, on the Qt main thread, as it
        // does in the real program.
        QTimer::singleShot(0, &qtApp, [&] {
            exitCode = host.Run();
            QCoreApplication::exit(exitCode);
        });
        loopCode = QCoreApplication::exec();
    }
    // The core keeps its settings files and its language table open for the
    // program's life; the program closes them last, once nothing runs that
    // could still read them. Nothing of the engine's memory is left then.
    YqConfig::GetInstance()->Release();
    YqTextLookup::Release();
    HostStep::Print("ReleaseSettings", std::to_string(bnum_allocs()) + " engine allocations left");
    std::printf("[host] exit %d\n", loopCode);
    return loopCode;
}
