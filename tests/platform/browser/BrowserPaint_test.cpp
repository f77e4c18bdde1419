// Our engine's page pixels, renderer end statuses and the native child
// window of windowed browsers.
#include "BrowserImpl.h"
#include "NativeChildWindow.h"
#include "PagePixels.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

using namespace browser_engine;

TEST(PagePixels, HtmlColoursParseOrAreRefused) {
    struct Case {
        const char *text;
        bool ok;
        uint32_t argb;
    };
    // Three hex digits double each digit, so "#0a0" becomes 00 aa 00 and, with opaque alpha added,
    // 0xff00aa00; surrounding spaces and the case of a name are tolerated, but hex needs its '#',
    // so "12ab3c" is refused.
    const Case cases[] = {
        {"#12ab3C", true, 0xff12ab3c},
        {" #fff ", true, 0xffffffff},
        {"#0a0", true, 0xff00aa00},
        {"Red", true, 0xffff0000},
        {"teal", true, 0xff008080},
        {"#12345", false, 0},
        {"#ggg", false, 0},
        {"", false, 0},
        {"chartreuse-ish", false, 0},
        {"12ab3c", false, 0},
    };
    for (const Case &c : cases) {
        uint32_t argb = 0;
        // The streamed text labels a failure with the input that caused it; the colour is compared
        // only when the parse should succeed.
        EXPECT_EQ(ParseHtmlColor(c.text, &argb), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(argb, c.argb) << c.text;
        }
    }
}

TEST(PagePixels, FillWritesBgraBytesForEveryPixel) {
    std::vector<uint8_t> pixels;
    // FillBgra sizes the buffer to width × height × 4 bytes and stores each ARGB value low byte
    // first, so 0xff112233 gives 33, 22, 11, ff.
    FillBgra(pixels, 7, 5, 0xff112233);
    ASSERT_EQ(pixels.size(), 7u * 5u * 4u);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        ASSERT_EQ(pixels[i], 0x33);
        ASSERT_EQ(pixels[i + 1], 0x22);
        ASSERT_EQ(pixels[i + 2], 0x11);
        ASSERT_EQ(pixels[i + 3], 0xff);
    }
    // A zero or negative dimension must leave the buffer empty, even though it held 140 bytes from
    // the fill above.
    FillBgra(pixels, 0, 5, 0xff112233);
    EXPECT_TRUE(pixels.empty());
    FillBgra(pixels, -3, 5, 0xff112233);
    EXPECT_TRUE(pixels.empty());
}

// A zero first colour falls back to the second, and two zeros fall back to opaque white.
TEST(PagePixels, BackgroundFallsBackToEngineThenWhite) {
    EXPECT_EQ(EffectiveBackground(0xff010203, 0xff040506), 0xff010203u);
    EXPECT_EQ(EffectiveBackground(0, 0xff040506), 0xff040506u);
    EXPECT_EQ(EffectiveBackground(0, 0), 0xffffffffu);
}

namespace {

// The wait status of a child that ends the given way.
int StatusOfChild(int exitCode, int signal) {
    // The child ends at once in the requested way, and the parent collects its raw wait status.
    const pid_t pid = fork();
    if (pid == 0) {
        if (signal != 0) {
            // The default action, not a handler a sanitizer installed, so
            // that the child ends by the signal as an unhandled crash would.
            std::signal(signal, SIG_DFL);
            raise(signal);
        }
        // Reached only when no signal was asked for, since each signal the cases use ends the
        // process by default; _exit skips exit handlers and stdio buffers copied from the test
        // process.
        _exit(exitCode);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

} // namespace

TEST(TerminationStatus, ExitsKillsAndCrashes) {
    struct Case {
        int exitCode;
        int signal;
        int expected;
    };
    // A normal exit, code 0 included, is expected to map to TS_ABNORMAL_TERMINATION; SIGKILL and
    // SIGTERM count as killed, SIGSEGV and SIGABRT as crashed.
    const Case cases[] = {{3, 0, TS_ABNORMAL_TERMINATION},     {0, 0, TS_ABNORMAL_TERMINATION},
                          {0, SIGKILL, TS_PROCESS_WAS_KILLED}, {0, SIGTERM, TS_PROCESS_WAS_KILLED},
                          {0, SIGSEGV, TS_PROCESS_CRASHED},    {0, SIGABRT, TS_PROCESS_CRASHED}};
    for (const Case &c : cases) {
        EXPECT_EQ(TerminationStatusOf(StatusOfChild(c.exitCode, c.signal)), c.expected)
            << "exit " << c.exitCode << " signal " << c.signal;
    }
}

namespace {

// Lets unique_ptr close the display on every way out of the test; unique_ptr never calls it when
// XOpenDisplay returned null.
struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};

// Reads one pixel through a 1×1 XGetImage and keeps its low 24 bits, so an opaque colour such as
// 0xff336699 is compared as 0x336699.
uint32_t PixelAt(Display *display, Window window, int x, int y) {
    XImage *image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        // A failed read returns a value above 0xffffff, which no masked pixel can equal.
        return 0xdeadbeef;
    }
    const uint32_t pixel = static_cast<uint32_t>(XGetPixel(image, 0, 0)) & 0xffffff;
    XDestroyImage(image);
    return pixel;
}

} // namespace

TEST(NativeChildWindow, ChildOfParentPaintedResizedAndDestroyed) {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (display == nullptr) {
        // Without an X server the test is skipped rather than failed.
        GTEST_SKIP() << "no X display";
    }
    Display *dpy = display.get();
    const Window parent = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 200, 100, 0, 0, 0x000000);
    XMapWindow(dpy, parent);
    // XSync waits until the server has handled the create and map, so the parent exists before
    // Create is given its id.
    XSync(dpy, False);

    std::unique_ptr<NativeChildWindow> child = NativeChildWindow::Create(parent, 120, 60, 0xff336699);
    ASSERT_NE(child, nullptr);
    Window root = 0;
    Window reportedParent = 0;
    Window *children = nullptr;
    unsigned count = 0;
    // XQueryTree reports the child's parent, which must be the window above; the child list it
    // allocates is freed right after.
    ASSERT_NE(XQueryTree(dpy, child->Handle(), &root, &reportedParent, &children, &count), 0);
    XFree(children);
    EXPECT_EQ(reportedParent, parent);
    XWindowAttributes attributes{};
    XGetWindowAttributes(dpy, child->Handle(), &attributes);
    EXPECT_EQ(attributes.width, 120);
    EXPECT_EQ(attributes.height, 60);
    // The bottom-right pixel shows that the initial colour covers the whole 120 by 60 area.
    EXPECT_EQ(PixelAt(dpy, child->Handle(), 119, 59), 0x336699u);

    child->Paint(0xffabcdef);
    EXPECT_EQ(PixelAt(dpy, child->Handle(), 0, 0), 0xabcdefu);
    // Sizes are expected to be clamped: a width of 0 becomes 1 and a height of 70000 becomes
    // 32767.
    child->Resize(0, 70000);
    XGetWindowAttributes(dpy, child->Handle(), &attributes);
    EXPECT_EQ(attributes.width, 1);
    EXPECT_EQ(attributes.height, 32767);

    const Window handle = child->Handle();
    // Resetting the pointer destroys the native window; XSync lets the server finish before the
    // parent's children are listed.
    child.reset();
    XSync(dpy, False);
    ASSERT_NE(XQueryTree(dpy, parent, &root, &reportedParent, &children, &count), 0);
    for (unsigned i = 0; i < count; ++i) {
        EXPECT_NE(children[i], handle);
    }
    XFree(children);

    // Create with a parent id that this test never made is expected to give null.
    EXPECT_EQ(NativeChildWindow::Create(0x7ffffff0, 10, 10, 0xff000000), nullptr);
    XDestroyWindow(dpy, parent);
}
