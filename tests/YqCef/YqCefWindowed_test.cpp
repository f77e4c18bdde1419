// A windowed browser on our engine under the X server: its native window
// embedded in the host widget, masked by the host's mask (checked on a
// screenshot of the root window), and closed with the host.
#include "BrowserTestSupport.h"
#include "YqCef.h"
#include "YqCefSetting.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

using cef_test::EngineRun;
using cef_test::RecordingDelegate;
using cef_test::SpinUntil;

namespace {

// Foreign windows need the X platform; set before the application exists.
const bool kXcb = (qputenv("QT_QPA_PLATFORM", "xcb"), true);

// The page's body has no colour: the browser's background colour shows.
const char kBluePage[] = "<html><body><p>page</p></body></html>";
const QRgb kBlue = qRgb(0x33, 0x66, 0xcc);
const QRgb kGreen = qRgb(0x00, 0xcc, 0x00);

// A top-level window holding the host widget, both green.
class HostWindow {
public:
    HostWindow() : outer(std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint)) {
        Paint(outer.get());
        outer->setGeometry(40, 40, 300, 200);
        host = new QWidget(outer.get());
        Paint(host);
        host->setGeometry(20, 20, 200, 120);
        host->setMaximumSize(200, 120);
        host->winId(); // native: the browser's parent
        outer->show();
    }
    QRgb ScreenPixel(const QPoint &hostPoint) const {
        const QPoint global = host->mapToGlobal(hostPoint);
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage();
        return shot.isNull() ? 0 : (shot.pixel(0, 0) & 0xffffff) | 0xff000000;
    }

    std::unique_ptr<QWidget> outer;
    QWidget *host = nullptr;

private:
    static void Paint(QWidget *widget) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, QColor(kGreen));
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
};

std::unique_ptr<YqCefSetting> Windowed() {
    auto setting = std::make_unique<YqCefSetting>();
    setting->setBackgroundColor(QColor(kBlue));
    return setting;
}

class YqCefWindowedTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(kXcb);
        ASSERT_TRUE(m_engine.started());
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    }
    EngineRun m_engine;
};

// Whether the screen shows want at every point, waiting for the X server.
bool ScreenShows(const HostWindow &window, const std::vector<std::pair<QPoint, QRgb>> &points) {
    return SpinUntil(
        [&] {
            for (const auto &point : points) {
                if (window.ScreenPixel(point.first) != point.second) {
                    return false;
                }
            }
            return true;
        },
        15000);
}

} // namespace

TEST_F(YqCefWindowedTest, EmbeddedInAMarginlessLayoutAndMaskedToTwoRectangles) {
    HostWindow window;
    const QRect first(0, 0, 60, 40);
    const QRect second(100, 60, 50, 30);
    window.host->setMask(QRegion(first) + QRegion(second));
    YqCef cef;
    RecordingDelegate delegate;
    ASSERT_TRUE(cef.CreateBrowser(window.host, &delegate, m_engine.Page("blue.html", kBluePage), Windowed()));
    ASSERT_TRUE(SpinUntil([&] { return delegate.Saw("OnAfterCreated") && window.host->layout() != nullptr; }));

    auto *layout = qobject_cast<QVBoxLayout *>(window.host->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_EQ(layout->spacing(), 0);
    ASSERT_EQ(layout->count(), 1);
    EXPECT_NE(layout->itemAt(0)->widget(), nullptr);
    EXPECT_EQ(delegate.paints, 0); // windowed pages paint on the screen only

    // Edges are the rectangles' last pixels inclusive; outside shows the host.
    EXPECT_TRUE(ScreenShows(window, {{first.topLeft(), kBlue},
                                     {first.bottomRight(), kBlue},
                                     {second.topLeft(), kBlue},
                                     {second.bottomRight(), kBlue},
                                     {first.bottomRight() + QPoint(1, 0), kGreen},
                                     {first.bottomRight() + QPoint(0, 1), kGreen},
                                     {second.bottomRight() + QPoint(1, 1), kGreen},
                                     {QPoint(80, 20), kGreen},
                                     {QPoint(199, 119), kGreen}}));

    // Without a mask the whole browser shows.
    window.host->clearMask();
    cef.OnViewSizeChanged(QSize(), QSize());
    EXPECT_TRUE(ScreenShows(window, {{QPoint(80, 20), kBlue}, {QPoint(199, 119), kBlue}, {QPoint(0, 0), kBlue}}));
    EXPECT_FALSE(cef.CloseBrowser()); // windowed browsers close with their host
}

TEST_F(YqCefWindowedTest, DestroyingTheHostClosesTheBrowserWithoutDelegateCalls) {
    auto window = std::make_unique<HostWindow>();
    YqCef cef;
    RecordingDelegate delegate;
    ASSERT_TRUE(cef.CreateBrowser(window->host, &delegate, m_engine.Page("blue.html", kBluePage), Windowed()));
    ASSERT_TRUE(SpinUntil([&] { return delegate.Saw("OnAfterCreated") && window->host->layout() != nullptr; }));
    ASSERT_TRUE(ScreenShows(*window, {{QPoint(10, 10), kBlue}}));
    const int calls = delegate.calls.size();

    window.reset();
    ASSERT_TRUE(SpinUntil([&] { return m_engine.Log().find("succeed to closed") != std::string::npos; }));
    const std::string log = m_engine.Log();
    EXPECT_NE(log.find("succeed to do close"), std::string::npos);
    EXPECT_EQ(delegate.calls.size(), calls);
    EXPECT_FALSE(cef.CloseBrowser());
}

TEST_F(YqCefWindowedTest, UnlimitedMaximumSizeIsClampedForX) {
    HostWindow window;
    window.host->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    YqCef cef;
    RecordingDelegate delegate;
    ASSERT_TRUE(cef.CreateBrowser(window.host, &delegate, m_engine.Page("blue.html", kBluePage), Windowed()));
    ASSERT_TRUE(SpinUntil([&] { return delegate.Saw("OnAfterCreated"); }));
    ASSERT_TRUE(ScreenShows(window, {{QPoint(199, 119), kBlue}}));
}
