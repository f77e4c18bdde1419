// Window chrome of the kit: the frameless window's frame, the dialog, title
// bars, move frames, masks and views. Runs offscreen and on the X server of
// the test run (xcb, no window manager, so window positions are exact).

#include "WidgetTestEnv.h"

#include "YqButton.h"
#include "YqCommonMask.h"
#include "YqCommonRadiusView.h"
#include "YqCommonTitleView.h"
#include "YqDialog.h"
#include "YqFramelessShadowWindow.h"
#include "YqLabel.h"
#include "YqMoveFrame.h"
#include "YqShadowWidget.h"
#include "YqTitleBar.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <X11/Xlib.h>

#include <memory>
#include <string>

namespace {

// Tests the kit's window chrome. The frameless window paints a faint frame only while no
// compositing manager owns the screen's selection. The dialog returns its result field and ignores
// dialog keys. The title bar and move frame drag and resize their windows, and the mask, views and
// shadow holder are checked as well. SendMouse and Drag deliver synthetic mouse events straight to
// a widget at global positions, and FakeCompositor claims the X selection for a scope. Tests that
// need a real window show it and wait for exposure. kWaitMs is the upper bound in milliseconds for
// every such wait.
constexpr int kWaitMs = 10000;

class FrameWindowTest : public yqtest::WidgetTest {};

// Moves carry the held button: Qt drops moves without buttons for widgets
// that do not track the mouse.
void SendMouse(QWidget *target, QEvent::Type type, const QPoint &global, Qt::MouseButton button) {
    // A release carries no held buttons because the button is already up. A press and a move carry
    // it.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    // The local position is derived from the global one through the target's own mapping.
    // sendEvent delivers it synchronously.
    QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A press at `from`, a move to `to` and a release there.
void Drag(QWidget *target, const QPoint &from, const QPoint &to, Qt::MouseButton button) {
    SendMouse(target, QEvent::MouseButtonPress, from, button);
    SendMouse(target, QEvent::MouseMove, to, button);
    SendMouse(target, QEvent::MouseButtonRelease, to, button);
}

// Owns the screen's compositing-manager selection with a window of its own
// connection while it lives, as a compositing manager would.
class FakeCompositor {
public:
    // Without an X display, for example in the offscreen run, the object stays inert and Owns() is
    // false.
    FakeCompositor() : m_display(XOpenDisplay(nullptr)) {
        if (m_display == nullptr) {
            return;
        }
        // The selection name ends in the default screen's number, so it is the selection for this
        // screen only.
        const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(m_display));
        m_selection = XInternAtom(m_display, name.c_str(), False);
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(m_display, m_selection, m_window, CurrentTime);
        // Flushes and waits, so the server has recorded the owner before Qt checks for a
        // compositor.
        XSync(m_display, False);
    }
    // Destroying the owning window makes the X server drop the selection, so the window sees no
    // compositor again after this scope.
    ~FakeCompositor() {
        if (m_display != nullptr) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
    }
    FakeCompositor(const FakeCompositor &) = delete;
    FakeCompositor &operator=(const FakeCompositor &) = delete;

    bool Owns() const { return m_display != nullptr && XGetSelectionOwner(m_display, m_selection) == m_window; }

private:
    Display *m_display;
    Atom m_selection = None;
    Window m_window = None;
};

TEST_F(FrameWindowTest, FramelessWindowDrawsItsFrameWithoutCompositor) {
    YqFramelessShadowWindow window;
    window.resize(100, 60);
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::FramelessWindowHint));
    // The first paint decides composition. Without a selection owner it is 0 and the frame is
    // drawn.
    const QImage image = yqtest::RenderTransparent(window);
    EXPECT_EQ(window.GetComposition(), 0);
    for (const QPoint &edge : {QPoint(0, 30), QPoint(99, 30), QPoint(50, 0), QPoint(50, 59)}) {
        const QColor pixel = image.pixelColor(edge);
        // The four edge midpoints carry alpha 1, while the centre checked below stays fully
        // transparent.
        EXPECT_EQ(pixel.alpha(), 1) << edge.x() << "," << edge.y();
        // One bit of alpha keeps little of the colour: grey, at least as light as 215.
        EXPECT_TRUE(pixel.red() == pixel.green() && pixel.green() == pixel.blue() && pixel.red() >= 215)
            << pixel.name(QColor::HexArgb).toStdString();
    }
    EXPECT_EQ(image.pixelColor(50, 30).alpha(), 0);
}

TEST_F(FrameWindowTest, FramelessWindowLeavesTheFrameToTheCompositor) {
    // FakeCompositor needs a real X connection, which the offscreen platform does not give.
    if (!yqtest::IsPlatform("xcb")) {
        GTEST_SKIP() << "needs the X server";
    }
    YqFramelessShadowWindow window;
    window.resize(100, 60);
    {
        const FakeCompositor compositor;
        ASSERT_TRUE(compositor.Owns());
        const QImage image = yqtest::RenderTransparent(window);
        EXPECT_EQ(window.GetComposition(), 1);
        // With a compositor the edges are left fully transparent.
        EXPECT_EQ(image.pixelColor(0, 30).alpha(), 0);
        EXPECT_EQ(image.pixelColor(50, 0).alpha(), 0);
    }
    // The compositor is gone: the next paint draws the frame again.
    const QImage image = yqtest::RenderTransparent(window);
    EXPECT_EQ(window.GetComposition(), 0);
    EXPECT_EQ(image.pixelColor(0, 30).alpha(), 1);
}

// A dialog as the program's dialogs build it: a title bar and a result.
class TitledDialog : public YqDialog {
public:
    // The third base argument shows up as the blur radius 12 of the shadowed dialog below. The
    // title bar and result are stored in YqDialog's own members.
    explicit TitledDialog(bool shadow = false, int result = 0) : YqDialog(nullptr, shadow, 12) {
        m_pTitleBar = new YqTitleBar(this);
        m_pTitleBar->SetProductNameLabelObjName(QStringLiteral("name"));
        m_nResult = result;
    }
    // Finds the label by the object name given in the constructor. It is null for a dialog built
    // without that title bar.
    QString Title() const { return findChild<YqLabel *>(QStringLiteral("name"))->text(); }
};

TEST_F(FrameWindowTest, DoModalReturnsTheResultFieldNotExecs) {
    const struct {
        int result;
        bool accept;
    } cases[] = {{0, true}, {0, false}, {7, true}, {-3, false}};
    // DoModal must return m_nResult whether the dialog is accepted or rejected. The exec result is
    // not used.
    for (const auto &c : cases) {
        TitledDialog dialog(false, c.result);
        // A zero-delay timer fires only once the modal loop is running, and then ends it.
        QTimer::singleShot(0, &dialog, [&] { c.accept ? dialog.accept() : dialog.reject(); });
        EXPECT_EQ(dialog.DoModal(), c.result) << c.result << c.accept;
    }
}

TEST_F(FrameWindowTest, DialogKeepsOpenOnEscapeAndReturn) {
    TitledDialog dialog;
    auto *defaultBtn = new QPushButton(QStringLiteral("ok"), &dialog);
    defaultBtn->setDefault(true);
    // The button takes no focus, so Return could only reach it as the dialog's default button.
    defaultBtn->setFocusPolicy(Qt::NoFocus);
    QSignalSpy pressed(defaultBtn, &QPushButton::clicked);
    bool openAfterKeys = false;
    QTimer::singleShot(0, &dialog, [&] {
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(&dialog, key);
        }
        // Read while still inside the modal loop, after all three keys. done(0) then ends the
        // loop.
        openAfterKeys = dialog.isVisible();
        dialog.done(0);
    });
    dialog.DoModal();
    EXPECT_TRUE(openAfterKeys);
    EXPECT_EQ(pressed.count(), 0);
}

TEST_F(FrameWindowTest, DialogSettersOnlyActOnWhatExists) {
    TitledDialog dialog;
    dialog.SetTitle(QStringLiteral("课堂"));
    // An empty title leaves the previous one in place.
    dialog.SetTitle(QString());
    EXPECT_EQ(dialog.Title(), QStringLiteral("课堂"));
    dialog.SetCloseBtnVisible(false);
    EXPECT_TRUE(dialog.findChild<YqButton *>(QStringLiteral("YqTitleBar_CloseBtn"))->isHidden());

    // Without a shadow there is no effect to change.
    dialog.SetShadowColor(Qt::red);
    dialog.SetShadowOffset(3, 4);
    EXPECT_EQ(dialog.findChild<QGraphicsDropShadowEffect *>(), nullptr);

    // This dialog has no title bar, so these setters must return without touching one.
    YqDialog bare(nullptr, false, 0);
    bare.SetTitle(QStringLiteral("x"));
    bare.SetCloseBtnVisible(false);
    bare.SetTitleBarLogoVisible(false);

    TitledDialog shadowed(true);
    shadowed.SetShadowColor(Qt::red);
    shadowed.SetShadowOffset(3, 4);
    const auto *effect = shadowed.findChild<QGraphicsDropShadowEffect *>();
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->color(), QColor(Qt::red));
    EXPECT_EQ(effect->offset(), QPointF(3, 4));
    // This is the blur radius passed by the TitledDialog constructor.
    EXPECT_EQ(effect->blurRadius(), 12);
}

// Counts only the layout items whose widget is a YqButton. Spacers and other widgets are skipped.
// The bar must have a layout.
int ButtonsInLayout(QWidget *bar) {
    int count = 0;
    for (int i = 0; i < bar->layout()->count(); ++i) {
        count += qobject_cast<YqButton *>(bar->layout()->itemAt(i)->widget()) != nullptr ? 1 : 0;
    }
    return count;
}

TEST_F(FrameWindowTest, TitleBarButtons) {
    QWidget window;
    auto *withMin = new YqTitleBar(&window);
    // The default bar holds four buttons. Built with false it has no minimise button and three in
    // its layout.
    EXPECT_EQ(ButtonsInLayout(withMin), 4);
    auto *noMin = new YqTitleBar(&window, false);
    EXPECT_EQ(noMin->GetBtn(YqTitleBar::kMinimizeBtn), nullptr);
    EXPECT_EQ(ButtonsInLayout(noMin), 3);
    EXPECT_EQ(noMin->GetBtn(YqTitleBar::kCloseBtn)->objectName(), QStringLiteral("YqTitleBar_CloseBtn"));
    EXPECT_EQ(noMin->GetBtn(YqTitleBar::kNormalBtn)->objectName(), QStringLiteral("YqTitleBar_NormalBtn"));
    EXPECT_EQ(noMin->GetBtn(YqTitleBar::kMaximizeBtn)->size(), QSize(45, 24));
    // A key past kCloseBtn also yields null.
    EXPECT_EQ(noMin->GetBtn(4), nullptr);
}

TEST_F(FrameWindowTest, TitleBarSwapsNormalAndMaximise) {
    for (const bool canMaximize : {true, false}) {
        QWidget window;
        window.resize(300, 200);
        auto *bar = new YqTitleBar(&window, true, canMaximize);
        bar->setGeometry(0, 0, 300, 32);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWaitMs));
        YqButton *normal = bar->GetBtn(YqTitleBar::kNormalBtn);
        YqButton *maximize = bar->GetBtn(YqTitleBar::kMaximizeBtn);
        // When maximising is not allowed, the maximise button stays disabled rather than hidden.
        EXPECT_EQ(maximize->isEnabled(), canMaximize);

        window.showMaximized();
        EXPECT_EQ(normal->isVisible(), canMaximize);
        // A maximised window shows the normal button in place of maximise, but only when
        // maximising is allowed.
        EXPECT_EQ(maximize->isVisible(), !canMaximize);
        window.showNormal();
        EXPECT_FALSE(normal->isVisible());
        EXPECT_TRUE(maximize->isVisible());

        // A double-click on the bar maximises only when maximising is allowed.
        QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 10));
        EXPECT_EQ(window.windowState() == Qt::WindowMaximized, canMaximize) << canMaximize;
        window.showNormal();
        EXPECT_FALSE(normal->isVisible());
    }
}

TEST_F(FrameWindowTest, TitleBarButtonsDriveTheWindow) {
    QWidget window;
    auto *bar = new YqTitleBar(&window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWaitMs));
    bar->GetBtn(YqTitleBar::kMaximizeBtn)->click();
    EXPECT_TRUE(window.windowState().testFlag(Qt::WindowMaximized));
    bar->GetBtn(YqTitleBar::kNormalBtn)->click();
    EXPECT_EQ(window.windowState(), Qt::WindowNoState);
    bar->GetBtn(YqTitleBar::kCloseBtn)->click();
    EXPECT_FALSE(window.isVisible());
}

TEST_F(FrameWindowTest, TitleBarWithoutWindowDoesNothing) {
    YqTitleBar bar;
    bar.resize(300, 32);
    // Iterates every key from minimise to close, relying on those keys being consecutive. The
    // default bar has all four buttons, so none is null.
    for (int key = YqTitleBar::kMinimizeBtn; key <= YqTitleBar::kCloseBtn; ++key) {
        bar.GetBtn(key)->click();
    }
    Drag(&bar, QPoint(10, 10), QPoint(40, 40), Qt::LeftButton);
    QTest::mouseDClick(&bar, Qt::LeftButton);
    // A bar with no parent window has nothing to move, maximise or close. Its own position must
    // stay put.
    EXPECT_EQ(bar.pos(), QPoint(0, 0));
}

TEST_F(FrameWindowTest, TitleBarDragsItsWindow) {
    QWidget window;
    window.setGeometry(100, 100, 300, 200);
    auto *bar = new YqTitleBar(&window);
    bar->setGeometry(0, 0, 300, 32);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWaitMs));
    const QPoint start = window.pos();

    // A right-button drag is ignored. The left-button drag below moves the window by exactly the
    // pointer's 30, 40 delta.
    Drag(bar, QPoint(150, 110), QPoint(150, 110) + QPoint(30, 40), Qt::RightButton);
    EXPECT_EQ(window.pos(), start);
    Drag(bar, QPoint(150, 110), QPoint(150, 110) + QPoint(30, 40), Qt::LeftButton);
    EXPECT_EQ(window.pos(), start + QPoint(30, 40));
    // After the release, moving the mouse moves nothing.
    SendMouse(bar, QEvent::MouseMove, QPoint(400, 400), Qt::LeftButton);
    EXPECT_EQ(window.pos(), start + QPoint(30, 40));

    // A bar built with false as its fourth argument must not move the window at all.
    auto *fixed = new YqTitleBar(&window, true, true, false);
    Drag(fixed, QPoint(150, 110), QPoint(200, 200), Qt::LeftButton);
    EXPECT_EQ(window.pos(), start + QPoint(30, 40));
}

TEST_F(FrameWindowTest, MoveFrameDragsItsParent) {
    QWidget window;
    window.setGeometry(100, 100, 400, 300);
    auto *panel = new QWidget(&window);
    panel->setGeometry(20, 30, 200, 150);
    auto *frame = new YqMoveFrame(panel);
    frame->setGeometry(0, 0, 200, 20);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWaitMs));
    const QPoint windowPos = window.pos();
    const QPoint grip = frame->mapToGlobal(QPoint(10, 10));

    // A move frame moves its parent, the panel inside the window: from (20, 30) by (25, 15) to
    // (45, 45). The top-level window stays where it is.
    Drag(frame, grip, grip + QPoint(25, 15), Qt::RightButton);
    EXPECT_EQ(panel->pos(), QPoint(20, 30));
    Drag(frame, grip, grip + QPoint(25, 15), Qt::LeftButton);
    EXPECT_EQ(panel->pos(), QPoint(45, 45));
    EXPECT_EQ(window.pos(), windowPos);

    // Maximising on double-click only when asked to.
    QTest::mouseDClick(frame, Qt::LeftButton);
    EXPECT_EQ(panel->windowState(), Qt::WindowNoState);
    frame->SetCanShowNormalMax(true);
    QTest::mouseDClick(frame, Qt::LeftButton);
    EXPECT_EQ(panel->windowState(), Qt::WindowMaximized);
    QTest::mouseDClick(frame, Qt::LeftButton);
    EXPECT_EQ(panel->windowState(), Qt::WindowNoState);
}

TEST_F(FrameWindowTest, MaskReportsShowAndHideAndDeletesItselfOnClose) {
    QPointer<YqCommonMask> mask = new YqCommonMask();
    mask->resize(80, 60);
    QSignalSpy shown(mask.data(), &YqCommonMask::sigCommonMaskShow);
    mask->show();
    mask->hide();
    // The signal is emitted with true on show and false on hide.
    ASSERT_EQ(shown.count(), 2);
    EXPECT_TRUE(shown.at(0).at(0).toBool());
    EXPECT_FALSE(shown.at(1).at(0).toBool());

    const QImage image = yqtest::RenderTransparent(*mask);
    // The whole area, centre and corner alike, is painted black at alpha 128.
    EXPECT_EQ(image.pixelColor(40, 30), QColor(0, 0, 0, 128));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(0, 0, 0, 128));

    mask->close();
    // The mask deletes itself on close, but deletion is deferred, so the QPointer only turns null
    // after the event loop runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return mask.isNull(); }, kWaitMs));
}

TEST_F(FrameWindowTest, MaskHostsOneCentralWidget) {
    YqCommonMask mask(nullptr);
    // The mask lives on the stack here, so deleting itself on close must be switched off.
    mask.setAttribute(Qt::WA_DeleteOnClose, false);
    // A null central widget is ignored.
    mask.SetCentralWidget(nullptr);
    EXPECT_EQ(mask.GetCentralWidget(), nullptr);
    auto *central = new YqWidget();
    mask.SetCentralWidget(central);
    EXPECT_EQ(mask.GetCentralWidget(), central);
    // Setting a central widget reparents it to the mask and adds it to the mask's layout.
    EXPECT_EQ(central->parentWidget(), &mask);
    EXPECT_GE(mask.layout()->indexOf(central), 0);
}

TEST_F(FrameWindowTest, ViewsCloseOnTheirCloseButton) {
    YqCommonTitleView titleView;
    YqCommonRadiusView radiusView(nullptr, true);
    YqCommonRadiusView plainView(nullptr, false);
    // Built with false, the radius view has no close button.
    EXPECT_EQ(plainView.findChild<YqButton *>(), nullptr);
    radiusView.resize(300, 200);
    radiusView.show();
    EXPECT_EQ(radiusView.findChild<YqButton *>(QStringLiteral("YqCommonRadiusView_CloseBtn"))->geometry(),
              QRect(260, 16, 16, 16));

    const std::pair<YqWidget *, const char *> views[] = {{&titleView, "YqCommonTitleView_CloseBtn"},
                                                         {&radiusView, "YqCommonRadiusView_CloseBtn"}};
    for (const auto &view : views) {
        QSignalSpy aboutToClose(view.first, &YqWidget::sigAboutToClose);
        view.first->show();
        view.first->findChild<YqButton *>(QString::fromLatin1(view.second))->click();
        EXPECT_FALSE(view.first->isVisible()) << view.second;
        // Clicking close hides the view and emits sigAboutToClose exactly once, with false.
        ASSERT_EQ(aboutToClose.count(), 1) << view.second;
        EXPECT_FALSE(aboutToClose.at(0).at(0).toBool());
    }
    titleView.SetTitleText(QStringLiteral("设置"));
    EXPECT_EQ(titleView.findChild<YqLabel *>(QStringLiteral("YqCommonTitleView_TitleLabel"))->text(),
              QStringLiteral("设置"));
}

TEST_F(FrameWindowTest, ShadowWidgetLendsItsEffect) {
    YqShadowWidget holder;
    QWidget target;
    holder.SetGraphicsEffectObject(nullptr);
    // With no target yet, the settings are only stored; the holder itself gets no effect.
    holder.SetShadowBlurRadius(9);
    holder.SetShadowColor(Qt::blue);
    holder.SetShadowOffset(1, 2);
    EXPECT_EQ(holder.graphicsEffect(), nullptr);
    // Installing on a target creates a drop-shadow effect there that carries the stored blur and
    // colour.
    holder.SetGraphicsEffectObject(&target);
    auto *effect = qobject_cast<QGraphicsDropShadowEffect *>(target.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->blurRadius(), 9);
    EXPECT_EQ(effect->color(), QColor(Qt::blue));
    // The target owns the effect now; after it drops it the setters do nothing.
    target.setGraphicsEffect(nullptr);
    holder.SetShadowColor(Qt::red);
    holder.SetGraphicsEffectObject(&target);
    EXPECT_EQ(target.graphicsEffect(), nullptr);
}

} // namespace
