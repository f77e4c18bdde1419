// A child process of the engine: set up from its switches, it works until the
// browser process closes its channel.
#include "ChildProcessMain.h"

#include "EngineState.h"
#include "RenderProcess.h"
#include "cef_log.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace browser_engine {

namespace {

// The channel descriptor from "yq-channel-fd"; -1 when absent or malformed.
int ChannelFd(const CefRefPtr<CefCommandLine> &commandLine) {
    const std::string text = commandLine->GetSwitchValue("yq-channel-fd").ToString();
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::atoi(text.c_str());
}

// Children that have no work of their own here wait for their channel to close.
int WaitForChannelEnd(int fd) {
    if (fd < 0) {
        return 0;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n > 0 || (n < 0 && errno == EINTR)) {
            continue;
        }
        break;
    }
    close(fd);
    return 0;
}

} // namespace

int RunChildProcess(const CefMainArgs &args, CefRefPtr<CefApp> app) {
    CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
    commandLine->InitFromArgv(args.argc, args.argv);
    if (!commandLine->HasSwitch("type")) {
        return -1;
    }
    const std::string type = commandLine->GetSwitchValue("type").ToString();
    const std::string severity = commandLine->GetSwitchValue("log-severity").ToString();
    ConfigureLog(commandLine->GetSwitchValue("log-file").ToString(), std::atoi(severity.c_str()));
    {
        EngineState &state = State();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.commandLine = commandLine;
    }
    if (app) {
        app->OnBeforeCommandLineProcessing(CefString(type), commandLine);
    }
    LOG(INFO) << "Child process of type " << type << " started";
    int code = 0;
    if (type == "renderer") {
        code = RenderProcess(ChannelFd(commandLine), app).Run();
    } else {
        code = WaitForChannelEnd(ChannelFd(commandLine));
    }
    LOG(INFO) << "Child process of type " << type << " ends with " << code;
    return code;
}

} // namespace browser_engine
