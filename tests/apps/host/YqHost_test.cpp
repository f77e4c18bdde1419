/*
 * Runs the built host program end to end as a child process with its own home, config and runtime
 * folders, and judges it by the tagged lines it prints and the files it leaves under the config
 * folder. HostFixture makes the folders in SetUp, and RunHost spawns the program with a minimal
 * environment, sends stdout and stderr to one file and waits up to a bound taken from
 * yqtest::ScaledMs. Helpers search that output, read the saved login record, the [Basic] settings
 * and the log folder. Several tests run the host twice in one fixture, so the second run sees what
 * the first one left. TearDown copies the log folder to the temp directory when a test failed.
 */
#include "SanitizerSlowdown.h"
#include "TempDir.h"
#include "YqOsInstanceLock.h"
#include "YqOsProcess.h"

#include <gtest/gtest.h>
#include <json11.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// exitCode stays -1 when the host could not be started, was killed at the deadline or ended by a
// signal; output holds stdout and stderr together.
struct HostRun {
    int exitCode = -1;
    std::string output;
};

// Runs build/bin/YqHost with a private home, configuration and runtime folder.
class HostFixture : public testing::Test {
protected:
    // Each test gets fresh home, config and runtime folders under m_dir; the runtime folder is
    // narrowed to owner-only (0700), the mode the XDG base directory rules ask of XDG_RUNTIME_DIR.
    void SetUp() override {
        fs::create_directories(Home());
        fs::create_directories(Config());
        fs::create_directories(Runtime());
        fs::permissions(Runtime(), fs::perms::owner_all);
    }
    // A failed run's program logs outlive the test's folder, for the reader.
    void TearDown() override {
        const fs::path logs = Config() / "Mivora" / "log";
        // Passing tests keep nothing, and neither do runs that never made the log folder.
        if (!HasFailure() || !fs::exists(logs)) {
            return;
        }
        const testing::TestInfo *info = testing::UnitTest::GetInstance()->current_test_info();
        // The copy's name joins the test name and this process's id, so failures of different
        // tests or of separate test processes land in separate folders.
        const fs::path kept =
            fs::temp_directory_path() / ("yqhost-failed-" + std::string(info->name()) + "-" + std::to_string(getpid()));
        std::error_code error;
        // The error_code overload keeps a failed copy from throwing out of TearDown; the failure
        // is only reported in the printed line.
        fs::copy(logs, kept, fs::copy_options::recursive, error);
        std::printf("host logs kept in %s%s\n", kept.c_str(), error ? (": " + error.message()).c_str() : "");
    }
    fs::path Home() const { return m_dir.path() / "home"; }
    fs::path Config() const { return m_dir.path() / "config"; }
    fs::path Runtime() const { return m_dir.path() / "runtime"; }

    // Starts the host with args, waits for it and returns its exit code and captured output; a
    // start failure or a timeout is recorded as a test failure rather than thrown.
    HostRun RunHost(const std::vector<std::string> &args = {}) {
        // The host is looked up beside the running test executable, not on PATH.
        const std::string host = (fs::path(yqos::CurrentExecutableDir()) / "YqHost").string();
        const std::string out = (m_dir.path() / "host.out").string();
        // The child gets only this environment plus the variables copied below, so it never sees
        // the user's real home or settings; offscreen Qt lets it run without a visible window
        // system.
        std::vector<std::string> env = {"HOME=" + Home().string(), "XDG_CONFIG_HOME=" + Config().string(),
                                        "XDG_RUNTIME_DIR=" + Runtime().string(), "QT_QPA_PLATFORM=offscreen",
                                        "PATH=/usr/bin:/bin"};
        // The engine draws on the test's X server (the tests run under xvfb-run);
        // a sanitizer build's host reads the same report options and
        // suppressions as the test itself.
        for (const char *name :
             {"DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
            // Unset variables are skipped rather than passed empty.
            if (const char *value = std::getenv(name)) {
                env.push_back(std::string(name) + "=" + value);
            }
        }
        // envp and argv hold pointers into env and words, so those vectors must not change until
        // posix_spawn has returned; the trailing nullptr ends each list as exec requires.
        std::vector<char *> envp;
        for (auto &e : env) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        // argv[0] is the host's full path, followed by the test's arguments unchanged.
        std::vector<std::string> words = {host};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (auto &word : words) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 1 is opened on host.out first and then copied onto 2, so stdout and stderr
        // interleave in one owner-only file; swapping the two actions would leave stderr on the
        // test's own stream.
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        HostRun run;
        // posix_spawn returns an error number instead of setting errno; any non-zero value means
        // no child exists, so the run comes back with exit code -1 and empty output.
        const int spawned = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0) {
            ADD_FAILURE() << "cannot start " << host;
            return run;
        }
        int status = 0;
        // Generous: a run enters rooms and waits for their self-checks, slow on a
        // loaded machine and slower again in a sanitizer build.
        const auto bound = std::chrono::milliseconds(yqtest::ScaledMs(240000));
        const auto deadline = std::chrono::steady_clock::now() + bound;
        // waitpid with WNOHANG returns 0 while the child still runs; the loop polls every 20 ms
        // and leaves as soon as the child is reaped.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                // At the deadline the child is killed and then reaped with a blocking wait so no
                // zombie stays behind; status then reports the signal and exitCode becomes -1.
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the host did not finish";
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        // Only a normal exit yields a code; a death by signal maps to -1, which none of the tests'
        // expected exit codes match.
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        // The file is read after the child has ended, so it holds the whole output.
        std::ifstream in(out);
        std::stringstream ss;
        ss << in.rdbuf();
        run.output = ss.str();
        return run;
    }

    static bool Has(const HostRun &run, const std::string &text) { return run.output.find(text) != std::string::npos; }

    // A missing or unreadable file yields an empty string instead of an error.
    static std::string ReadText(const fs::path &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path LoginFile() const { return Config() / "Mivora" / "cache" / "login.dat"; }

    // A missing or malformed file parses to a null value; key lookups on it give empty strings and
    // false, so the checks fail on the value rather than crashing.
    json11::Json SavedLogin() const {
        std::string err;
        return json11::Json::parse(ReadText(LoginFile()), err);
    }

    // [Basic] of the application file, as the host left it.
    std::map<std::string, std::string> BasicSettings() const {
        // Reads the [Basic] section line by line: a line starting with '[' turns the section on
        // only when it is exactly [Basic], and other lines split at their first '='. For example
        // GatewayHost=a.localhost:8080 gives the key GatewayHost and the value a.localhost:8080; a
        // later '=' stays in the value, and lines without one are skipped.
        std::map<std::string, std::string> settings;
        std::istringstream in(ReadText(Config() / "Mivora" / "config" / "Applicaiton.ini"));
        std::string line;
        bool basic = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '[') {
                basic = line == "[Basic]";
            } else if (basic && line.find('=') != std::string::npos) {
                settings[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
            }
        }
        return settings;
    }

    // True when no log file and not the output holds the text.
    bool NowhereLogged(const HostRun &run, const std::string &text) const {
        if (Has(run, text)) {
            return false;
        }
        // The iterator throws when the log folder is absent, so this is only used after runs that
        // create it; every regular file beneath it is read whole.
        for (const auto &entry : fs::recursive_directory_iterator(Config() / "Mivora" / "log")) {
            if (entry.is_regular_file() && ReadText(entry.path()).find(text) != std::string::npos) {
                return false;
            }
        }
        return true;
    }

    // Steps in order, each after the one before it.
    static void ExpectInOrder(const HostRun &run, const std::vector<std::string> &steps) {
        // Each search starts at the previous match's position, so a step has to appear at or after
        // the one before it; a step that is a prefix of the previous one matches that same
        // occurrence.
        size_t last = 0;
        for (const std::string &step : steps) {
            const size_t at = run.output.find(step, last);
            // An ASSERT in this helper returns only from the helper; the calling test goes on
            // after the failure is recorded.
            ASSERT_NE(at, std::string::npos) << step << "\n" << run.output;
            last = at;
        }
    }

    TempDir m_dir;
};

} // namespace

// With no login record, the host must pass through the login view before the listing view; each
// listed line must appear somewhere in the output, and their order is checked separately.
TEST_F(HostFixture, CleanHomeShowsTheLoginViewLogsInAndReachesTheListingView) {
    const HostRun run = RunHost();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char *line : {"[step] OnceRunning: first instance",
                             "[step] InitContext: 1",
                             "[step] InitCrashProcess: ok",
                             "[step] InitLanguage: ok",
                             "[step] LoadAppConfig: ok",
                             "[step] StartBackend: ok",
                             "[step] InitNetwork: ok",
                             "[step] InitBackend: ok",
                             "[step] CheckLoginStatus: no token",
                             "[view] login: Show",
                             "[step] ShowLoginUI: shown",
                             "[step] Login: test account 138****0001 by password",
                             "[step] PhoneNumberLogin: 0",
                             "[step] TrainingLogin: 0 after 1 round(s)",
                             "[step] SaveLogin: login.dat written",
                             "[view] listing: Show",
                             "[step] ShowListingUI: shown",
                             "[step] UpdateCosConfig: ok",
                             "[step] Upload: ok (status 200, 3 parts)",
                             "[step] StoredBytes: equal",
                             "[step] StopMonitor: done"}) {
        EXPECT_TRUE(Has(run, line)) << line << "\n" << run.output;
    }
    // The engine's memory is all given back once the program has closed its settings.
    EXPECT_TRUE(Has(run, "[step] ReleaseSettings: 0 engine allocations left")) << run.output;
    // Start-up order: each step after the one before it; the login view comes before the listing view.
    ExpectInOrder(
        run, {"[step] OnceRunning",      "[step] InitContext",      "[step] InitCrashProcess", "[step] InitLanguage",
              "[step] LoadAppConfig",    "[step] StartMonitor",     "[step] StartBackend",     "[step] InitNetwork",
              "[step] InitBackend",      "[step] CheckLoginStatus", "[view] login: Show",      "[step] ShowLoginUI",
              "[step] PhoneNumberLogin", "[step] TrainingLogin",    "[step] SaveLogin",        "[view] listing: Show",
              "[step] ShowListingUI",    "[step] UpdateCosConfig",  "[step] Upload",           "[step] remote_url",
              "[step] StoredBytes",      "[step] StartHostEngine",  "[step] StopMonitor"});
    // The address the upload went to must start with this prefix.
    EXPECT_TRUE(Has(run, "[step] remote_url: https://live-1250000000-1250000000.cos.ap-shanghai.yq.localhost/"
                         "alive/img/file/"));
    EXPECT_TRUE(fs::is_directory(Config() / "Mivora" / "log"));
    // The reporter this run started ends with it (other programs of the user
    // may run reporters of their own).
    const size_t at = run.output.find("[step] StartMonitor: reporter ");
    ASSERT_NE(at, std::string::npos) << run.output;
    // 30 is the length of the prefix searched for (7 for the step tag, 14 for the step name and 9
    // for "reporter "), so atoi reads the process id printed right after it; text without digits
    // there gives 0 and fails the next check.
    const pid_t reporter = static_cast<pid_t>(std::atoi(run.output.c_str() + at + 30));
    ASSERT_GT(reporter, 0) << run.output;
    // Once the host has exited, the reporter's id must no longer be among the processes
    // FindOwnProcesses returns for that name.
    const std::vector<pid_t> running = yqos::FindOwnProcesses("YqBugReporter");
    EXPECT_EQ(std::find(running.begin(), running.end(), reporter), running.end()) << "the reporter ends with the host";

    // The confirmed login is saved, owner-only, with the account's record.
    const json11::Json saved = SavedLogin();
    const std::string token = saved["token"].string_value();
    EXPECT_FALSE(token.empty()) << ReadText(LoginFile());
    EXPECT_EQ(saved["userid"].string_value(), "u_test_teacher_01");
    EXPECT_TRUE(saved["isteacher"].bool_value());
    // Masking with perms::all compares only the permission bits: the record must be exactly 0600.
    EXPECT_EQ(fs::status(LoginFile()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // The token must appear neither in the output nor in any file under the log folder.
    EXPECT_TRUE(NowhereLogged(run, token)) << "the token is never printed or logged";

    // Every backend address the core was given is on loopback.
    const auto basic = BasicSettings();
    for (const char *key : {"GatewayHost", "ReportHost", "InteractiveHost", "H5Host"}) {
        // A missing key becomes an empty string, which fails the search below instead of throwing
        // from at().
        const std::string host = basic.count(key) != 0 ? basic.at(key) : std::string();
        EXPECT_NE(host.find(".localhost:"), std::string::npos) << key << "=" << host;
    }
    // find returns 0 only when the value begins with the prefix; a missing key yields 1, which can
    // never equal 0u, so absence fails too.
    EXPECT_EQ(basic.count("WeChatQrBase") != 0 ? basic.at("WeChatQrBase").find("https://qr.yq.localhost:") : 1, 0u);
    // rfind at position 0 checks only for a match at the start, so the resolver address must begin
    // with 127.
    EXPECT_EQ(basic.count("DnsServer") != 0 ? basic.at("DnsServer").rfind("127.", 0) : 1, 0u);
    // CaBundle must be present and non-empty.
    EXPECT_FALSE(basic.count("CaBundle") == 0 || basic.at("CaBundle").empty());
}

TEST_F(HostFixture, EntersTheRoomEndToEndLeavesAndEntersAgain) {
    // With --rooms=2 the run is expected to enter the room twice, so the entry sequence below has
    // to appear twice, in order.
    const HostRun run = RunHost({"--rooms=2"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::vector<std::string> entry = {
        "[step] GetBasicLiveRoomInfoV3: ok (room 3001",
        "[step] CreateImGroups: ok (@TGS#aroom1, 3001)",
        "[step] ObsEnterRoom:",
        "[step] WireRoom:",
        "[step] InitRoomData: sent",
        "[step] RoomState: 2, flags 111",
        "[step] EnterRoomCheck: code 0",
        "[step] ImGroupMembers: 1 in 3001",
        "[step] EnterRoom: entered",
        // The room page: toolbox with its icons, the record, a plugged microphone.
        "[step] Toolbox: sigUpdateToolInfo, 2 groups, 3 tools, icons cached",
        "[toolbox]   tool 0 COUPONS 优惠券",
        "[step] InitPermission: eRole=",
        "[step] PlugMicrophone: NotifyDeviceAdded(0, host-usb-mic, Host USB Mic)",
        "[step] LeaveRoom: state 1",
    };
    std::vector<std::string> both = {"[step] StartHostEngine: 0", "[step] Room: entry 1 of 2"};
    both.insert(both.end(), entry.begin(), entry.end());
    // The queues and the router start with the first room, before its scenes.
    both.insert(both.begin() + 4, "[step] InitBusinessManager: ok");
    both.push_back("[step] Room: entry 2 of 2");
    both.insert(both.end(), entry.begin(), entry.end());
    // The business manager and OBS shut down after the second room, and the monitor stops last.
    both.insert(both.end(), {"[step] ReleaseBusinessManager: done", "[step] ObsShutdown:", "[step] StopMonitor: done"});
    ExpectInOrder(run, both);
    EXPECT_NE(run.output.find("scene shared_scene"), std::string::npos) << run.output;
    // The RTC entry and the IM login report back in either order, once per room.
    for (const char *state : {"[step] InitState: rtc ok", "[step] InitState: im ok"}) {
        const size_t first = run.output.find(state);
        ASSERT_NE(first, std::string::npos) << state << "\n" << run.output;
        // Searching again from one past the first match proves there is at least a second
        // occurrence; more than two would also pass.
        EXPECT_NE(run.output.find(state, first + 1), std::string::npos) << state << "\n" << run.output;
    }
    // The queues and the router start once for the program.
    EXPECT_EQ(run.output.find("[step] InitBusinessManager"), run.output.rfind("[step] InitBusinessManager"));
    // Sharing in the first room: the background image, a local image and its stop.
    ExpectInOrder(run, {"[step] EnterRoom: entered", "[step] Share: background image shown from its downloaded copy",
                        "[step] Share: image shared, state 1, type 7, template scene 8",
                        "[step] Share: stopped, state 0, template scene 3", "[step] LeaveRoom: state 1"});
}

TEST_F(HostFixture, GoesLiveInTheRoomAndEndsTheLive) {
    const HostRun run = RunHost();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Going live requests the start once and polls the push state three times; the request counts
    // are reported before the room is left.
    ExpectInOrder(run, {"[step] EnterRoom: entered", "[step] GoLive: going live",
                        "[step] StartLive: ok (start_live requests 1)",
                        "[step] PushState: streaming after 3 push-state polls", "[step] UpdateQuality: {",
                        "[step] SwitchDevice: {", "[step] ExitLiveRoomType: 1", "[step] EndLive: ended",
                        "[step] LiveRequests: start_live 1, get_push_state 3, update_quality 1, switch_device 1, "
                        "stop_live 1, leave_room 1, manual_stop 1",
                        "[step] LeaveRoom: state 1"});
    // The microphone value is the view's: on.
    EXPECT_TRUE(Has(run, R"("camera_on": 1, "mic_on": 1)")) << run.output;
    // The quality update must carry these byte-rate and frame-rate values.
    EXPECT_TRUE(Has(run, R"("video_byterate": 2400, "video_framerate": 15)")) << run.output;
    // The own camera's overlay: the values it was sent, and its badge on the canvas.
    ExpectInOrder(run, {"[step] EnterRoom: entered", "[step] Overlay: name ", "[step] Overlay: badge pixel",
                        "[step] LeaveRoom: state 1"});
    // The badge is looked for anywhere in the output; the next check rules out a name that was
    // never sent.
    EXPECT_TRUE(Has(run, ", name badge shown")) << run.output;
    EXPECT_FALSE(Has(run, "[step] Overlay: name (not sent)")) << run.output;
}

// A scripted second teacher joins, asks, goes on stage, is muted and leaves;
// without it the step only lays out the stage.
TEST_F(HostFixture, ConnectMicWithAScriptedTeacherAfterEntry) {
    // --peer scripts the second teacher; the order below follows it from request through stage,
    // mute and leaving.
    const HostRun run = RunHost({"--peer"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectInOrder(run, {"[step] EnterRoom: entered", "[step] ConnectMicAttach: attached, stage laid out",
                        "[step] PeerJoin: ok", "[step] PeerRequest: listed on the room page",
                        "[step] AgreeConnectMicRequest: ok", "[step] PeerOnStage: ok, camera source in the canvas",
                        "[step] MutePeer: ok", "[step] QuitLiveV2: ret 0 for u_peer",
                        "[step] PeerLeaves: asked to quit, off stage", "[step] ConnectMicDetach: done",
                        "[step] ConnectMic: ok", "[step] LeaveRoom: state 1"});
    // The second run uses the same folders as the first and leaves only the peer out; attach and
    // detach still have to succeed.
    const HostRun alone = RunHost({"--no-peer"});
    EXPECT_EQ(alone.exitCode, 0) << alone.output;
    ExpectInOrder(alone, {"[step] ConnectMicAttach: attached, stage laid out",
                          "[step] ConnectMicPeer: skipped (--no-peer)", "[step] ConnectMic: ok"});
    // Without the peer, no join step may appear at all.
    EXPECT_EQ(alone.output.find("[step] PeerJoin"), std::string::npos) << alone.output;
}

TEST_F(HostFixture, SecondRunStartsAtTheListingViewFromTheSavedRecord) {
    const HostRun first = RunHost();
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const std::string saved = ReadText(LoginFile());
    // The first run has to leave a record with a token, or the second run would not take the saved
    // path.
    ASSERT_FALSE(SavedLogin()["token"].string_value().empty()) << saved;

    const HostRun second = RunHost();
    EXPECT_EQ(second.exitCode, 0) << second.output;
    // With the saved token, the host goes from the backend start straight to the listing view.
    ExpectInOrder(second, {"[step] StartBackend: ok", "[step] InitNetwork: ok", "[step] InitBackend: ok",
                           "[step] CheckLoginStatus: token held", "[view] listing: Show", "[step] ShowListingUI: shown",
                           "[step] StopMonitor: done"});
    EXPECT_FALSE(Has(second, "[view] login")) << second.output;
    EXPECT_FALSE(Has(second, "[step] Login")) << second.output;
    EXPECT_FALSE(Has(second, "PhoneNumberLogin")) << second.output;
    // The byte comparison shows the second run neither rewrote nor refreshed the record.
    EXPECT_EQ(ReadText(LoginFile()), saved) << "the record is used as it was saved";
}

TEST_F(HostFixture, SmsCodeLoginReachesTheListingView) {
    // --login=sms takes the SMS-code path: a code is sent before the phone-number login, and the
    // login is confirmed before the listing view.
    const HostRun run = RunHost({"--login=sms"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ExpectInOrder(run, {"[view] login: Show", "[step] Login: test account 138****0001 by SMS code",
                        "[step] GetPhoneVerificationCode: sent", "[step] PhoneNumberLogin: 0",
                        "[step] TrainingLogin: 0 after 1 round(s)", "[step] SaveLogin: login.dat written",
                        "[step] VerifyIsLogin: true", "[view] listing: Show"});
    const std::string token = SavedLogin()["token"].string_value();
    ASSERT_FALSE(token.empty());
    EXPECT_TRUE(NowhereLogged(run, token));

    const HostRun wrong = RunHost({"--login=qr"});
    // An unknown login mode ends with exit code 2 and the usage text.
    EXPECT_EQ(wrong.exitCode, 2);
    EXPECT_TRUE(Has(wrong, "usage:")) << wrong.output;
}

TEST_F(HostFixture, DetectionRunsOnTheListingPageAndLogoutSendsTheNextRunToTheLoginView) {
    // --logout runs the network detection on the listing page and then deletes the login record.
    const HostRun run = RunHost({"--logout"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // Every backend name resolves at the loopback resolver (when one could be
    // bound: port 53 needs root); step 3 has no check.
    const std::string lookUp = Has(run, "with resolver") ? ": 0" : ": 1";
    // When the output mentions a bound resolver, every look-up must report 0, otherwise 1; step
    // 5's round-trip time varies, so only its label is matched.
    ExpectInOrder(
        run, {"[view] listing: Show", "[view] net detect: Show", "[detect] step 0 (look-up, 0 = resolved)" + lookUp,
              "[detect] step 1 (look-up, 0 = resolved)" + lookUp, "[detect] step 2 (look-up, 0 = resolved)" + lookUp,
              "[detect] step 3 (no check): -", "[detect] step 4 (look-up, 0 = resolved)" + lookUp,
              "[detect] step 5 (round trip, ms): ", "[step] Logout: login record deleted", "[step] StopMonitor: done"});
    // Logout removes the whole file, not just its token.
    EXPECT_FALSE(fs::exists(LoginFile()));

    // With the record gone, the following run must fall back to the login view.
    const HostRun next = RunHost();
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_TRUE(Has(next, "[step] CheckLoginStatus: no token")) << next.output;
    EXPECT_TRUE(Has(next, "[view] login: Show")) << next.output;
}

TEST_F(HostFixture, SavedTokenReachesTheListingView) {
    fs::create_directories(Config() / "Mivora" / "cache");
    // The temporary stream is closed at the end of this statement, so the record is complete on
    // disk before the host starts; it has a token but a non-numeric user id.
    std::ofstream(Config() / "Mivora" / "cache" / "login.dat") << R"({"token": "saved-token", "userid": "u1"})";
    const HostRun run = RunHost();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, "[step] CheckLoginStatus: token held")) << run.output;
    EXPECT_TRUE(Has(run, "[view] listing: Show")) << run.output;
    EXPECT_FALSE(Has(run, "[view] login")) << run.output;
    // The record holds no numeric user id: nothing to upload under.
    EXPECT_TRUE(Has(run, "[step] Upload: skipped (no user id)")) << run.output;
    // The token's text must not appear in the output.
    EXPECT_FALSE(Has(run, "saved-token")) << "the token is never printed";
}

TEST_F(HostFixture, SecondClientStopsAtTheSingleInstanceCheck) {
    // XDG_RUNTIME_DIR points at the test's runtime folder only while the lock is taken, so the
    // lock lands where the host will look; the old value, or its absence, is restored right after.
    const char *old = std::getenv("XDG_RUNTIME_DIR");
    const std::string saved = old != nullptr ? old : "";
    setenv("XDG_RUNTIME_DIR", Runtime().c_str(), 1);
    yqos::YqOsInstanceLock running;
    // running holds the lock until the test ends, so the host finds another client already there.
    ASSERT_EQ(running.TryAcquire("MivoraClientMutex"), yqos::YqOsInstanceLock::Result::Acquired);
    old != nullptr ? setenv("XDG_RUNTIME_DIR", saved.c_str(), 1) : unsetenv("XDG_RUNTIME_DIR");

    const HostRun run = RunHost();
    // The refused second instance ends with exit code 3, and InitContext never runs.
    EXPECT_EQ(run.exitCode, 3) << run.output;
    EXPECT_TRUE(Has(run, "[step] OnceRunning: another client runs")) << run.output;
    EXPECT_FALSE(Has(run, "InitContext")) << run.output;
}

TEST_F(HostFixture, BlockedLogFolderEndsStartUpWithTheLogMessage) {
    fs::create_directories(Config() / "Mivora");
    // A plain file where the log folder belongs makes creating that folder fail.
    std::ofstream(Config() / "Mivora" / "log") << "a file, not a folder";
    const HostRun run = RunHost();
    // Start-up stops at InitContext with exit code 1 and the log-failure message; crash handling
    // is never set up.
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_TRUE(Has(run, "[step] InitContext: 初始化运行日志打印失败.")) << run.output;
    EXPECT_FALSE(Has(run, "InitCrashProcess")) << run.output;
}

// The host starts the guard service, which reports the session's opening
// and close and uploads the session's log, packed, when it ends.
TEST_F(HostFixture, GuardServiceWatchesTheSession) {
    const HostRun run = RunHost();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(Has(run, "[step] OpenGuard: ok")) << run.output;
    // The guard's parse line must name the program's config folder followed by a comma.
    EXPECT_TRUE(Has(run, "Parse data: " + (Config() / "Mivora").string() + ",")) << run.output;
    EXPECT_TRUE(Has(run, "The server is exits (mivora.deamon.service).")) << run.output;
    size_t answered = 0;
    // Counts the HTTP 200 replies in the output, each search starting one past the last match;
    // exactly two are expected.
    for (size_t at = run.output.find("Response http code: 200"); at != std::string::npos;
         at = run.output.find("Response http code: 200", at + 1)) {
        ++answered;
    }
    EXPECT_EQ(answered, 2u) << "open_app and close_app\n" << run.output;
    size_t archives = 0;
    // directory_iterator throws if crash-uploads was never made; exactly one .zip archive must be
    // left there.
    for (const auto &entry : fs::directory_iterator(Config() / "Mivora" / "crash-uploads")) {
        archives += entry.path().extension() == ".zip" ? 1 : 0;
    }
    EXPECT_EQ(archives, 1u);
    // The service's entry in the runtime folder must be gone after the run.
    EXPECT_FALSE(fs::exists(Runtime() / "mivora.deamon.service")) << "the service ends with the session";
}

// Beauty and audio steps: the beauty library is set up at start-up, one
// test-pattern frame comes back processed (brighter with whitening on), the
// engine's devices are listed, and the library is released at shut-down.
TEST_F(HostFixture, BeautyFrameAndAudioDevicesAtStartUp) {
    const HostRun run = RunHost();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    for (const char *line :
         {"[step] BeautySetup: yes", "[step] BeautyFrame: yes",
          "[step] AudioMicrophones: Built-in Microphone (mic-0), USB Microphone (mic-1)",
          "[step] AudioSpeakers: Built-in Speaker (spk-0), HDMI Output (spk-1)", "[step] BeautyUninit: done"}) {
        EXPECT_TRUE(Has(run, line)) << line << "\n" << run.output;
    }
    // Reads the four numbers after the named step's centre pixel label. %*[^:] skips the tag and
    // name up to the first colon, and then the literal text must match; for "[step]
    // BeautyFrameSource: centre pixel 10,20,30,255" the result is {10,20,30,255}. A missing line
    // or field leaves -1.
    const auto pixel = [&](const std::string &name) {
        const size_t at = run.output.find("[step] " + name + ": centre pixel ");
        int r = -1, g = -1, b = -1, a = -1;
        if (at != std::string::npos) {
            std::sscanf(run.output.c_str() + at, "%*[^:]: centre pixel %d,%d,%d,%d", &r, &g, &b, &a);
        }
        return std::vector<int>{r, g, b, a};
    };
    const auto source = pixel("BeautyFrameSource");
    const auto processed = pixel("BeautyFrameProcessed");
    // Only red is asserted present; a partial parse would leave the later channels at -1 and fail
    // the comparisons below.
    ASSERT_GE(source[0], 0) << run.output;
    ASSERT_GE(processed[0], 0) << run.output;
    // Red, green and blue must all be brighter after processing; alpha is not compared.
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(processed[c], source[c]) << "channel " << c;
    }
    ExpectInOrder(run, {"[step] StartHostEngine", "[step] BeautySetup", "[step] AudioMicrophones",
                        "[step] BeautyUninit", "[step] StopMonitor"});
}

// The browser engine: up after the context, down at exit, its log in the log folder.
TEST_F(HostFixture, BrowserEngineRunsFromContextToExit) {
    const HostRun run = RunHost();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The browser engine comes up after InitContext and before crash handling, and it stops after
    // the monitor, just before the host's final exit line.
    ExpectInOrder(run, {"[step] InitContext", "[host] browser engine up", "[step] InitCrashProcess",
                        "[step] StopMonitor", "[step] StopBrowserEngine: done", "[host] exit 0"});
    std::vector<fs::path> cefLogs;
    for (const auto &entry : fs::directory_iterator(Config() / "Mivora" / "log")) {
        const std::string name = entry.path().filename().string();
        // A browser log is any file whose name starts with cef_ and has the same length as the
        // pattern name in the code (27 characters); only the length is checked, not the characters
        // after the prefix.
        if (name.rfind("cef_", 0) == 0 && name.size() == std::string("cef_2026-01-01-00-00-00.log").size()) {
            cefLogs.push_back(entry.path());
        }
    }
    // Exactly one such log must exist for this single run.
    ASSERT_EQ(1u, cefLogs.size());
    const std::string log = ReadText(cefLogs[0]);
    EXPECT_NE(log.find("[yqcef] engine initialized"), std::string::npos) << log;
    EXPECT_NE(log.find("[yqcef] engine shutting down"), std::string::npos) << log;
}

// The page step: a local page under the platform's page host asks for the
// system information over the bridge and calls back with the answer.
TEST_F(HostFixture, PageAnswersOverTheBridge) {
    const HostRun run = RunHost();
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The bridge answer must come after the listing view is shown and before the engine stops.
    ExpectInOrder(run, {"[host] browser engine up", "[step] ShowListingUI: shown", "[host] page bridge ok",
                        "[step] StopBrowserEngine: done"});
    EXPECT_EQ(run.output.find("[host] would open"), std::string::npos) << run.output;
}
