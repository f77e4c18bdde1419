// The render child program as a real process: its kind table, its last log
// line, the parent_pid switch, the parent watcher and crash reporting.
#include "ParentWatcher.h"
#include "RenderProgramRun.h"
#include "TempDir.h"
#include "YqCefAppBase.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <optional>

using namespace render_test;

namespace {

bool Contains(const std::vector<std::string> &messages, const std::string &message) {
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

class RenderProgramTest : public ::testing::Test {
protected:
    // The program path comes first, then the switches. Each call gets its own log through
    // `++m_runs`, so the first is run1.log and later runs in one test never mix output.
    // `XDG_CONFIG_HOME` points into the temp folder, so the crash folder is made there.
    SpawnOptions Options(std::vector<std::string> switches) {
        SpawnOptions options;
        options.args = {RenderProgram()};
        options.args.insert(options.args.end(), switches.begin(), switches.end());
        options.env["XDG_CONFIG_HOME"] = (m_dir.path() / "config").string();
        options.errFile = m_dir.path() / ("run" + std::to_string(++m_runs) + ".log");
        return options;
    }

    TempDir m_dir;
    int m_runs = 0;
};

// A pid that names no process: a child of ours that has ended and been reaped.
pid_t EndedPid() {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(0);
    }
    // Reaping is what frees the pid. Without the wait the child would stay a zombie and the pid
    // would still name it.
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

} // namespace

// The table pins three outcomes. With no `--type` switch the result is 0 and the name is left
// alone. Exactly "renderer" gives 1. Any other value gives 2 and passes the raw text through as
// the name, including a different letter case, an empty value or a bare `--type`.
TEST(YqCefAppBase, ProcessTypeTable) {
    struct Case {
        std::vector<const char *> argv;
        int type;
        std::string name;
    };
    const std::vector<Case> cases = {
        {{"p"}, 0, ""},
        {{"p", "--other=renderer"}, 0, ""},
        {{"p", "--type=renderer"}, 1, "renderer"},
        {{"p", "--type=Renderer"}, 2, "Renderer"},
        {{"p", "--type=utility"}, 2, "utility"},
        {{"p", "--type="}, 2, ""},
        {{"p", "--type"}, 2, ""},
    };
    for (const Case &c : cases) {
        CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine();
        commandLine->InitFromArgv(int(c.argv.size()), c.argv.data());
        // The "unchanged" sentinel shows whether `GetProcessType` wrote the name. The check below
        // expects it untouched whenever the result is 0.
        std::string name = "unchanged";
        const int type = YqCefAppBase::GetProcessType(commandLine, name);
        EXPECT_EQ(c.type, type) << c.argv.back();
        EXPECT_EQ(c.type == 0 ? "unchanged" : c.name, name) << c.argv.back();
    }
    std::string name;
    // A null command line is treated like one with no `--type`: the result is 0.
    EXPECT_EQ(0, YqCefAppBase::GetProcessType(nullptr, name));
}

// Leading spaces and one plus sign are accepted, and digits are read up to the first non-digit, so
// "12abc" gives 12. Zero, negatives, text with no digits and anything above `INT_MAX` give 0;
// 2147483647 is the largest value kept.
TEST(ParentWatcher, ParentPidParsing) {
    const std::vector<std::pair<std::string, int>> cases = {
        {"", 0},           {"123", 123}, {"  42", 42}, {"+7", 7},          {"12abc", 12},
        {"abc", 0},        {"-5", 0},    {"0", 0},     {"99999999999", 0}, {"2147483647", INT_MAX},
        {"2147483648", 0}, {" ", 0},     {"+", 0},
    };
    for (const auto &[text, pid] : cases) {
        EXPECT_EQ(pid, ParentWatcher::ParseParentPid(text)) << "'" << text << "'";
    }
}

// Every run logs the version line first. With any `--type` value it exits 0 and ends on the name
// plus RET:0. With no `--type` switch, including a misspelled one, it exits 1 with the "unknown"
// line.
TEST_F(RenderProgramTest, KindTableAndLastLine) {
    struct Case {
        std::vector<std::string> switches;
        int exitCode;
        std::string lastLine;
    };
    const std::vector<Case> cases = {
        {{"--type=renderer"}, 0, "Yq CEF PROCESS TYPE NAME:renderer RET:0"},
        {{"--type=Renderer"}, 0, "Yq CEF PROCESS TYPE NAME:Renderer RET:0"},
        {{"--type=utility"}, 0, "Yq CEF PROCESS TYPE NAME:utility RET:0"},
        {{"--type="}, 0, "Yq CEF PROCESS TYPE NAME: RET:0"},
        {{}, 1, "Parse process unknown, exit"},
        {{"--typo=renderer"}, 1, "Parse process unknown, exit"},
    };
    for (const Case &c : cases) {
        const RunResult run = RunToEnd(Options(c.switches));
        const std::string label = c.switches.empty() ? "(none)" : c.switches[0];
        EXPECT_EQ(c.exitCode, run.exitCode) << label;
        // Asserting here stops the case before `front()` and `back()` run on an empty vector,
        // which would be undefined.
        ASSERT_FALSE(run.messages.empty()) << label;
        EXPECT_EQ("Yq CEF RENDER PROCESS VERSION: 1", run.messages.front()) << label;
        EXPECT_EQ(c.lastLine, run.messages.back()) << label;
    }
}

// Only malformed values log "Invalid parent_pid": non-numeric, overflowing or negative text.
// Absent, empty, reaped or live pids log nothing. Every case still exits 0 and ends on the
// renderer's final line.
TEST_F(RenderProgramTest, ParentPidTableRunsUnwatchedOrWatched) {
    struct Case {
        std::optional<std::string> parentPid;
        bool warning;
    };
    const std::vector<Case> cases = {
        {std::nullopt, false},
        {std::string(), false},
        {std::to_string(EndedPid()), false},
        {std::to_string(getpid()), false}, // a live parent: stopped and joined at the end
        {std::string("abc"), true},
        {std::string("99999999999"), true},
        {std::string("-3"), true},
    };
    for (const Case &c : cases) {
        std::vector<std::string> switches = {"--type=renderer"};
        if (c.parentPid) {
            switches.push_back("--parent_pid=" + *c.parentPid);
        }
        const RunResult run = RunToEnd(Options(switches));
        const std::string label = c.parentPid ? "'" + *c.parentPid + "'" : "(absent)";
        EXPECT_EQ(0, run.exitCode) << label;
        EXPECT_EQ(c.warning, Contains(run.messages, "Invalid parent_pid")) << label;
        ASSERT_FALSE(run.messages.empty()) << label;
        EXPECT_EQ("Yq CEF PROCESS TYPE NAME:renderer RET:0", run.messages.back()) << label;
    }
}

// The browser process (a stand-in parent) is killed; the renderer, whose
// channel stays open here, must not outlive it.
class ParentWatchTest : public RenderProgramTest {
protected:
    // The renderer's wait status after its parent was SIGKILLed; -1 when it
    // did not end within the bound.
    int KillParentAndWait(const std::vector<std::string> &extra) {
        prctl(PR_SET_CHILD_SUBREAPER, 1); // the orphaned renderer becomes ours to wait for
        int channel[2];
        int out[2];
        // The CLOEXEC flags keep these ends out of any child unless they are handed over as
        // `channelFd` or `outFd`. The channel end is the one the renderer is told is fd 3.
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0 || pipe2(out, O_CLOEXEC) != 0) {
            return -1;
        }
        SpawnOptions options = Options({});
        // `Options({})` supplies a fresh log and the env. Its args are then replaced so that
        // RenderParentHelper is spawned with the render program and switches after it. The pid it
        // writes to `out` is taken as the renderer's.
        options.args = {ProgramDir() + "/RenderParentHelper", RenderProgram(), "--type=renderer", "--yq-channel-fd=3"};
        options.args.insert(options.args.end(), extra.begin(), extra.end());
        options.channelFd = channel[1];
        options.outFd = out[1];
        const pid_t parent = Spawn(options);
        // Closing our copies of the child-side ends lets `ReadPid` see EOF once the helper's copy
        // is gone. It also leaves `channel[0]` as the only end held here.
        close(channel[1]);
        close(out[1]);
        m_log = options.errFile;
        const pid_t renderer = ReadPid(out[0]);
        close(out[0]);
        // The watcher runs once the kind has been read (it starts just before).
        const bool watching =
            renderer > 0 && WaitForMessage("YqCefAppBase::GetProcessType process type parameter is:renderer");
        // `channel[0]` stays open until after the renderer has ended. So its exit comes from the
        // parent dying, not from the channel closing. As a subreaper we can wait for the orphaned
        // renderer.
        kill(parent, SIGKILL);
        WaitStatus(parent);
        const int status = watching ? WaitStatus(renderer) : -1;
        close(channel[0]);
        return status;
    }

    static pid_t ReadPid(int fd) {
        std::string text;
        char c = 0;
        pollfd entry{fd, POLLIN, 0};
        // Reading stops at a newline, EOF, a read error or 30 s with nothing readable.
        while (poll(&entry, 1, 30000) > 0 && read(fd, &c, 1) == 1 && c != '\n') {
            text += c;
        }
        // "4321" gives 4321. Empty or non-numeric text gives 0, which the caller treats as failure
        // through `renderer > 0`.
        return text.empty() ? 0 : pid_t(std::atoi(text.c_str()));
    }

    bool WaitForMessage(const std::string &message) {
        // 3000 polls 10 ms apart.
        for (int i = 0; i < 3000; ++i) { // bounded: about 30 s
            if (Contains(Messages(), message)) {
                return true;
            }
            usleep(10000);
        }
        return false;
    }

    // The whole log is re-read on each call, so new lines from the running renderer are picked up.
    // `Message` takes the message text out of each line.
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const std::string &line : Lines(ReadText(m_log))) {
            messages.push_back(Message(line));
        }
        return messages;
    }

    std::filesystem::path m_log;
};

TEST_F(ParentWatchTest, RendererQuitsWhenItsParentDies) {
    const int status = KillParentAndWait({});
    ASSERT_NE(-1, status);
    // A clean quit must exit 0 and still log the final kind line.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ("Yq CEF PROCESS TYPE NAME:renderer RET:0", Messages().back());
}

TEST_F(ParentWatchTest, RendererThatIgnoresTheQuitIsEndedWithMinusOne) {
    const int status = KillParentAndWait({"--yq-test-ignore-quit"});
    ASSERT_NE(-1, status);
    ASSERT_TRUE(WIFEXITED(status));
    // An exit status of 255 is -1 cut to eight bits. The final line must be missing, showing the
    // normal exit path was skipped.
    EXPECT_EQ(255, WEXITSTATUS(status));
    EXPECT_FALSE(Contains(Messages(), "Yq CEF PROCESS TYPE NAME:renderer RET:0"));
}

TEST_F(RenderProgramTest, CrashHandlerComesOnlyFromTheProgramFolder) {
    namespace fs = std::filesystem;
    const fs::path work = m_dir.path() / "work";
    const fs::path bin = m_dir.path() / "bin";
    fs::create_directories(work);
    fs::create_directories(bin);
    const fs::path anyProgram = ProgramDir() + "/RenderParentHelper";
    // Any executable serves as the handler; its contents do not matter to these checks.
    fs::copy_file(anyProgram, work / "parfait_crash_handler");
    fs::copy_file(RenderProgram(), bin / "YqCefRender");

    // Only in the working folder: never used.
    SpawnOptions options = Options({"--type=utility"});
    options.workDir = work.string();
    // A handler found only in the working folder is ignored, so init reports 0.
    EXPECT_TRUE(Contains(RunToEnd(options).messages, "Parfait Init Ret: 0"));

    // Beside a copy of the program, but not executable: refused by the handler start.
    std::ofstream(bin / "parfait_crash_handler") << "not a program";
    // These options are fresh, so `workDir` is unset here and only the copy beside the program is
    // looked at.
    options = Options({"--type=utility"});
    options.args[0] = (bin / "YqCefRender").string();
    EXPECT_TRUE(Contains(RunToEnd(options).messages, "Parfait Init Ret: 0"));

    // Beside the program and executable.
    fs::remove(bin / "parfait_crash_handler");
    fs::copy_file(anyProgram, bin / "parfait_crash_handler");
    options = Options({"--type=utility"});
    options.args[0] = (bin / "YqCefRender").string();
    options.workDir = work.string();
    // The `workDir` is set again to show the working-folder file is passed over in favour of the
    // one beside the program.
    EXPECT_TRUE(Contains(RunToEnd(options).messages, "Parfait Init Ret: 1"));
}

TEST_F(RenderProgramTest, DumpFolderIsMadeWithItsParents) {
    SpawnOptions options = Options({"--type=utility"});
    const std::filesystem::path config = m_dir.path() / "deep" / "config";
    options.env["XDG_CONFIG_HOME"] = config.string();
    EXPECT_EQ(0, RunToEnd(options).exitCode);
    // The missing "deep" parent has to be created along with `Mivora/cef_crash`.
    EXPECT_TRUE(std::filesystem::is_directory(config / "Mivora" / "cef_crash"));

    // Without XDG_CONFIG_HOME the folder lives under ~/.config.
    options = Options({"--type=utility"});
    options.env.erase("XDG_CONFIG_HOME");
    // A relative `XDG_CONFIG_HOME` is not used, so the folder falls back to `HOME/.config`.
    options.env["XDG_CONFIG_HOME"] = "relative/is/ignored";
    options.env["HOME"] = (m_dir.path() / "home").string();
    EXPECT_EQ(0, RunToEnd(options).exitCode);
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.path() / "home" / ".config" / "Mivora" / "cef_crash"));
}
