// A child program for the engine's tests. Started as the engine's
// subprocess, it writes its argument vector and its open descriptors to
// "<pid>.argv" in $YQ_BROWSER_ARGV_DIR (one item a line: "arg <text>",
// "fd <number>"), then does a child's work through cef_execute_process.
// Test kinds: "yq-test-badframe" writes bytes that are no frame first;
// "yq-test-hello" sends the process message "hello" with ["hi", 7];
// "yq-test-flood" sends "hello" with 8 MiB of one-byte nulls as arguments
// first, then the plain "hello"; "yq-test-echo" sends every frame it gets
// back unchanged, or bytes that are no frame for a message "garbage".
// Renderers run the test render application (TestRenderApp.h).
#include "BrowserValueCodec.h"
#include "TestRenderApp.h"
#include "cef_app.h"

#include <dirent.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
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
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(3, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += size_t(n);
    }
}

bool RecvAll(char *data, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = recv(3, data + got, size - got, 0);
        if (n <= 0) {
            return false;
        }
        got += size_t(n);
    }
    return true;
}

void Echo() {
    for (;;) {
        std::string frame(4, '\0');
        if (!RecvAll(&frame[0], 4)) {
            return;
        }
        const auto *b = reinterpret_cast<const unsigned char *>(frame.data());
        const uint32_t length = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        frame.resize(4 + size_t(length));
        if (!RecvAll(&frame[4], length)) {
            return;
        }
        const bool garbage = frame.find("garbage") != std::string::npos;
        SendAll(garbage ? std::string("\x05\x00\x00\x00\x01\x02", 6) + std::string(5, '\xff') : frame);
    }
}

void PutU32(std::string &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += char((v >> (8 * i)) & 0xFF);
    }
}

// "hello" with count nulls, each a single tag byte on the wire.
std::string NullFlood(uint32_t count) {
    std::string payload;
    PutU32(payload, 5);
    payload += "hello";
    PutU32(payload, count);
    payload.append(count, '\x01');
    std::string frame;
    PutU32(frame, uint32_t(payload.size()));
    return frame + payload;
}

void SendHello() {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create("hello");
    message->GetArgumentList()->SetString(0, "hi");
    message->GetArgumentList()->SetInt(1, 7);
    std::string frame;
    browser_codec::EncodeMessage(message, frame);
    SendAll(frame);
}

} // namespace

int main(int argc, char **argv) {
    WriteRecord(argc, argv);
    if (HasArg(argc, argv, "--type=yq-test-badframe")) {
        SendAll(std::string("\x05\x00\x00\x00\x01\x02", 6) + std::string(5, '\xff'));
    } else if (HasArg(argc, argv, "--type=yq-test-hello")) {
        SendHello();
    } else if (HasArg(argc, argv, "--type=yq-test-flood")) {
        SendAll(NullFlood(8u * 1024 * 1024));
        SendHello();
    } else if (HasArg(argc, argv, "--type=yq-test-echo")) {
        Echo();
        return 0;
    }
    return cef_execute_process(CefMainArgs(argc, argv), MakeTestRenderApp(), nullptr);
}
