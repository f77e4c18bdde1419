// A child program for the engine's tests. Started as the engine's
// subprocess, it writes its argument vector and its open descriptors to
// "<pid>.argv" in $YQ_BROWSER_ARGV_DIR (one item a line: "arg <text>",
// "fd <number>"), then does a child's work through cef_execute_process.
// Test kinds: "yq-test-badframe" writes bytes that are no frame first;
// "yq-test-hello" sends the process message "hello" with ["hi", 7].
// Renderers run the test render application (TestRenderApp.h).
#include "BrowserValueCodec.h"
#include "TestRenderApp.h"
#include "cef_app.h"

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

void WriteRecord(int argc, char **argv) {
    const char *dir = std::getenv("YQ_BROWSER_ARGV_DIR");
    if (dir == nullptr) {
        return;
    }
    const std::string path = std::string(dir) + "/" + std::to_string(getpid()) + ".argv";
    // Descriptors first: the record's own file must not be among them.
    std::string fdLines;
    if (DIR *fds = opendir("/proc/self/fd")) {
        const int own = dirfd(fds);
        while (dirent *entry = readdir(fds)) {
            if (entry->d_name[0] != '.' && std::atoi(entry->d_name) != own) {
                fdLines += std::string("fd ") + entry->d_name + "\n";
            }
        }
        closedir(fds);
    }
    std::ofstream out(path + ".tmp");
    for (int i = 0; i < argc; ++i) {
        out << "arg " << argv[i] << "\n";
    }
    out << fdLines;
    out.close();
    std::rename((path + ".tmp").c_str(), path.c_str()); // whole records only
}

bool HasArg(int argc, char **argv, const char *arg) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], arg) == 0) {
            return true;
        }
    }
    return false;
}

void SendAll(const std::string &bytes) {
    [[maybe_unused]] const ssize_t n = send(3, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

} // namespace

int main(int argc, char **argv) {
    WriteRecord(argc, argv);
    if (HasArg(argc, argv, "--type=yq-test-badframe")) {
        SendAll(std::string("\x05\x00\x00\x00\x01\x02", 6) + std::string(5, '\xff'));
    } else if (HasArg(argc, argv, "--type=yq-test-hello")) {
        CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("hello");
        message->GetArgumentList()->SetString(0, "hi");
        message->GetArgumentList()->SetInt(1, 7);
        std::string frame;
        browser_codec::EncodeMessage(message, frame);
        SendAll(frame);
    }
    return cef_execute_process(CefMainArgs(argc, argv), MakeTestRenderApp(), nullptr);
}
