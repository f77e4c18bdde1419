// Arrow bubbles under real pointer input: clicks made through the X server's
// test extension, which Qt receives as it receives a user's, at the window
// first and then at the widgets. The program runs its own X server (xcb, no
// window manager), so that no other test's windows or pointer moves come
// between a click and the bubble.

#include "WidgetTestEnv.h"

#include "YqLabel.h"
#include "YqRadiusArrowBubble.h"

#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kWaitMs = 10000;

std::string FindProgram(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + name;
        if (!dir.empty() && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::string();
}

// An X server of this program alone, on the first free display. It ends with
// the program, also when the program dies.
class PrivateXServer {
public:
    PrivateXServer() {
        const std::string program = FindProgram("Xvfb");
        int fds[2];
        if (program.empty() || pipe2(fds, O_CLOEXEC) != 0) {
            return;
        }
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {program, "-displayfd", fd, "-screen", "0", "1280x720x24", "-nolisten", "tcp"};
        std::vector<char *> argv;
        for (std::string &arg : args) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        m_pid = fork();
        if (m_pid == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            fcntl(fds[1], F_SETFD, 0); // the server writes its display number here
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(fds[1]);
        m_display = ReadDisplay(fds[0]);
        close(fds[0]);
    }
    ~PrivateXServer() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    PrivateXServer(const PrivateXServer &) = delete;
    PrivateXServer &operator=(const PrivateXServer &) = delete;

    // ":<n>", empty when the server did not start.
    const std::string &Display() const { return m_display; }

private:
    static std::string ReadDisplay(int fd) {
        std::string number;
        pollfd p{fd, POLLIN, 0};
        char c = 0;
        while (poll(&p, 1, kWaitMs) == 1 && read(fd, &c, 1) == 1 && c != '\n') {
            number.push_back(c);
        }
        return c == '\n' && !number.empty() ? ":" + number : std::string();
    }

    pid_t m_pid = -1;
    std::string m_display;
};

// The application on the private server. The server is made first, so that
// it outlives the application at the program's end.
const PrivateXServer &XServer() {
    static PrivateXServer server;
    return server;
}

QApplication *AppOnPrivateServer() {
    if (QApplication::instance() == nullptr && !XServer().Display().empty()) {
        setenv("DISPLAY", XServer().Display().c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    return yqtest::EnsureWidgetApp();
}

// Counts the releases that reach a window: one for each real click.
class ReleaseCounter : public QObject {
public:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonRelease && watched->isWindowType()) {
            ++count;
        }
        return false;
    }
    int count = 0;
};

class BubbleRealInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppOnPrivateServer(); }

    void SetUp() override {
        ASSERT_FALSE(XServer().Display().empty()) << "Xvfb did not start";
        ASSERT_TRUE(yqtest::IsPlatform("xcb"));
        m_display.reset(XOpenDisplay(XServer().Display().c_str()));
        ASSERT_NE(m_display, nullptr);
        int event = 0;
        int error = 0;
        int major = 0;
        int minor = 0;
        ASSERT_TRUE(XTestQueryExtension(m_display.get(), &event, &error, &major, &minor));
        qApp->installEventFilter(&m_releases);
    }
    void TearDown() override { qApp->removeEventFilter(&m_releases); }

    // A left click at a global point, as the user makes it; returns once the
    // application has handled its release (and so its press before it).
    bool Click(const QPoint &global) {
        const int before = m_releases.count;
        XTestFakeMotionEvent(m_display.get(), -1, global.x(), global.y(), CurrentTime);
        XTestFakeButtonEvent(m_display.get(), 1, True, CurrentTime);
        XTestFakeButtonEvent(m_display.get(), 1, False, CurrentTime);
        XFlush(m_display.get());
        return QTest::qWaitFor([&] { return m_releases.count > before; }, kWaitMs);
    }

    struct DisplayCloser {
        void operator()(Display *display) const { XCloseDisplay(display); }
    };
    std::unique_ptr<Display, DisplayCloser> m_display;
    ReleaseCounter m_releases;
};

TEST_F(BubbleRealInput, OnePressGivesOneClick) {
    // The relation widget at (200, 300), 100 x 30; the bubble above it at
    // (230, 236), 120 x 60, with a label inside that leaves presses to it.
    QWidget relation(nullptr, Qt::FramelessWindowHint);
    relation.setGeometry(200, 300, 100, 30);
    relation.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&relation, kWaitMs));
    auto *bubble = new YqRadiusArrowBubble(&relation);
    bubble->setFixedSize(120, 60);
    auto *label = new YqLabel(bubble);
    label->setGeometry(10, 10, 60, 20);
    QSignalSpy clicked(bubble, &YqRadiusArrowBubble::sigClicked);
    bubble->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(bubble, kWaitMs));
    ASSERT_EQ(bubble->geometry(), QRect(230, 236, 120, 60));

    const struct {
        const char *where;
        QPoint global;
        bool open; // afterwards
    } clicks[] = {
        {"on the bubble", QPoint(330, 276), true},
        {"on the label, passed on to the bubble", QPoint(250, 256), true},
        {"again on the bubble", QPoint(330, 276), true},
        {"outside, on the relation widget", QPoint(210, 310), false},
    };
    int expected = 0;
    for (const auto &c : clicks) {
        SCOPED_TRACE(c.where);
        ASSERT_TRUE(Click(c.global));
        EXPECT_EQ(clicked.count(), ++expected);
        EXPECT_EQ(bubble->isVisible(), c.open);
    }
}

} // namespace
