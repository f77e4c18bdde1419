// Widgets as windows: the modal loop of YqWidget and the combo box's list
// window following the other windows. Runs offscreen and on the X server
// (xcb, no window manager, so window positions are exact).

#include "WidgetTestEnv.h"

#include "YqComboBox.h"
#include "YqComboViewPrivate.h"
#include "YqWidget.h"

#include <QCursor>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Upper bound in milliseconds for every wait on window exposure, position or width, so a lost
// event fails the test instead of hanging it.
constexpr int kWaitMs = 10000;

class WindowTest : public yqtest::WidgetTest {};

TEST_F(WindowTest, ShowModalReturnsWhenTheWidgetCloses) {
    YqWidget widget;
    widget.resize(120, 80);
    bool wasModal = false;
    // A zero-delay timer fires only once ShowModal's loop is processing events, so the lambda sees
    // the widget while the modal loop runs.
    QTimer::singleShot(0, &widget, [&] {
        wasModal = widget.isVisible() && widget.windowModality() == Qt::ApplicationModal;
        widget.close();
    });
    EXPECT_EQ(widget.ShowModal(), 0);
    EXPECT_TRUE(wasModal);
    EXPECT_FALSE(widget.isVisible());
}

TEST_F(WindowTest, SecondShowModalInsideTheLoopReturnsAtOnce) {
    YqWidget widget;
    int innerResult = -1;
    bool innerReturned = false;
    QTimer::singleShot(0, &widget, [&] {
        // Called while the outer ShowModal loop is running; it must return 0 at once rather than
        // start a nested loop, or close() would never be reached.
        innerResult = widget.ShowModal();
        innerReturned = true;
        widget.close();
    });
    EXPECT_EQ(widget.ShowModal(), 0);
    EXPECT_TRUE(innerReturned);
    EXPECT_EQ(innerResult, 0);
    // Only one QEventLoop child exists, so the inner call created no loop of its own.
    EXPECT_EQ(widget.findChildren<QEventLoop *>().size(), 1);
}

TEST_F(WindowTest, ClosedWidgetRunsTheSameLoopAgain) {
    YqWidget widget;
    QTimer::singleShot(0, &widget, [&] { widget.close(); });
    ASSERT_EQ(widget.ShowModal(), 0);
    // The first ShowModal leaves its loop behind as a child of the widget.
    const auto loops = widget.findChildren<QEventLoop *>();
    ASSERT_EQ(loops.size(), 1);

    bool ranInLoop = false;
    QTimer::singleShot(0, &widget, [&] {
        // Checks that this very loop object is the one running during the second ShowModal.
        ranInLoop = loops.front()->isRunning();
        widget.close();
    });
    EXPECT_EQ(widget.ShowModal(), 0);
    EXPECT_TRUE(ranInLoop);
    // An unchanged list shows that no new loop was created.
    EXPECT_EQ(widget.findChildren<QEventLoop *>(), loops);
}

// A window holding a combo box, and the combo box's list window.
class ComboWindowTest : public WindowTest {
protected:
    void SetUp() override {
        m_host = std::make_unique<QWidget>();
        m_host->setGeometry(40, 30, 300, 200);
        m_combo = new YqComboBox(m_host.get());
        m_combo->setGeometry(20, 10, 150, 30);
        m_combo->AddItem(QStringLiteral("first"), true);
        m_combo->AddItem(QStringLiteral("second"), false);
        m_host->show();
        // Exposure is awaited so mapToGlobal and the synthetic presses use real window positions.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_host.get(), kWaitMs));
        m_view = m_combo->findChild<YqComboViewPrivate *>();
        ASSERT_NE(m_view, nullptr);
    }

    void PressAt(QWidget *target, const QPoint &local) {
        // The cursor is moved to the same global point so its position agrees with the synthetic
        // press.
        QCursor::setPos(target->mapToGlobal(local));
        QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, local);
        QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, local);
    }

    // The list sits 4 pixels below the combo box's bottom edge, left-aligned; with the host at
    // (40,30) the combo box is at (60,40), so the list is at (60,74).
    QPoint ExpectedListPos() const { return m_combo->mapToGlobal(QPoint(0, m_combo->height() + 4)); }

    std::unique_ptr<QWidget> m_host;
    YqComboBox *m_combo = nullptr;
    YqComboViewPrivate *m_view = nullptr;
};

TEST_F(ComboWindowTest, PressOutsideClosesTheList) {
    auto *other = new QWidget(m_host.get());
    other->setGeometry(20, 120, 100, 40);
    other->show();

    PressAt(m_combo, {10, 10});
    ASSERT_TRUE(m_view->isVisible());
    PressAt(other, {10, 10});
    EXPECT_FALSE(m_view->isVisible());
    // Closing the list also resets the combo box's Open property.
    EXPECT_EQ(m_combo->property("Open"), QVariant(false));
}

TEST_F(ComboWindowTest, ListFollowsMovedAndResizedWindows) {
    PressAt(m_combo, {10, 10});
    ASSERT_TRUE(m_view->isVisible());

    // After this move the combo box is at (220,160), so the list should reach (220,194).
    m_host->move(200, 150);
    // Polled because the list catches up with the move only after window events arrive.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_view->pos() == ExpectedListPos(); }, kWaitMs))
        << m_view->pos().x() << "," << m_view->pos().y();

    // Any window's resize re-widths the list to the combo box. The combo box is
    // hidden while it changes width, so that its own resize comes only when shown.
    m_combo->hide();
    m_combo->setFixedWidth(170);
    // The list still has the old width, so the width change alone did not reach it.
    ASSERT_EQ(m_view->width(), 150);
    QWidget other;
    other.setGeometry(500, 300, 100, 50);
    other.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, kWaitMs));
    // A resize of an unrelated window must bring the list to the combo box's new width.
    other.resize(140, 70);
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_view->width() == 170; }, kWaitMs)) << m_view->width();
    EXPECT_EQ(m_view->minimumWidth(), 170);
}

} // namespace
