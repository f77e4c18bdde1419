// Push buttons and check controls: unclickable buttons, resize reports, the
// checked-state property, delayed hover, the underline and the triangle.

#include "WidgetTestEnv.h"

#include "YqButton.h"
#include "YqCheckBox.h"
#include "YqCheckButton.h"
#include "YqHoverShowBtn.h"
#include "YqTextUnderlineBtn.h"
#include "YqTriangleIconBtn.h"

#include <QCursor>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace {

class ButtonsTest : public yqtest::WidgetTest {};

// Moves carry the held buttons: without mouse tracking Qt delivers only those.
void SendMouse(QWidget *widget, QEvent::Type type, const QPoint &pos, Qt::MouseButtons held = Qt::NoButton) {
    // Only press, release and double-click events name the left button as their cause; a move has
    // no button of its own and reports only what is held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // A release reports just the buttons still held, while other events add their own button, so a
    // press with nothing held reports LeftButton and the matching release reports NoButton.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? held : held | button;
    // The global position comes from mapToGlobal, so the local and global points of the event name
    // the same spot.
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// Enter and Leave carry no position, so a bare QEvent of the given type is enough.
void SendPlain(QWidget *widget, QEvent::Type type) {
    QEvent event(type);
    QApplication::sendEvent(widget, &event);
}

// A parent that records the presses its children pass on.
class PressRecorder : public QWidget {
public:
    // Counts presses that the child ignored and Qt therefore propagated up to this parent.
    int presses = 0;
    int doubleClicks = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override {
        ++presses;
        // Accepting stops propagation here, so the recorder is the last widget a passed-on press
        // reaches.
        event->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override {
        ++doubleClicks;
        event->accept();
    }
};

// An unclickable button must let presses and double-clicks through to its parent, emit no pressed
// signal, and show the forbidden cursor while the pointer moves over it.
TEST_F(ButtonsTest, UnclickableButtonPassesPressesOnAndForbidsTheCursor) {
    PressRecorder parent;
    auto *button = new YqButton(&parent);
    button->setGeometry(0, 0, 60, 24);
    QSignalSpy pressed(button, &QAbstractButton::pressed);

    button->SetClickable(false);
    // The left button is held so that the move is delivered even though the button has no mouse
    // tracking.
    SendMouse(button, QEvent::MouseMove, {5, 5}, Qt::LeftButton);
    EXPECT_TRUE(button->testAttribute(Qt::WA_SetCursor));
    EXPECT_EQ(button->cursor().shape(), Qt::ForbiddenCursor);
    SendMouse(button, QEvent::MouseButtonPress, {5, 5});
    SendMouse(button, QEvent::MouseButtonRelease, {5, 5});
    SendMouse(button, QEvent::MouseButtonDblClick, {5, 5});
    // The recorder counts presses and double-clicks but not releases, so 1 and 1 mean both passed
    // on once.
    EXPECT_EQ(parent.presses, 1);
    EXPECT_EQ(parent.doubleClicks, 1);
    EXPECT_EQ(pressed.count(), 0);

    button->SetClickable(true);
    SendMouse(button, QEvent::MouseMove, {5, 5}, Qt::LeftButton);
    // Making the button clickable again drops its own cursor, which clears WA_SetCursor.
    EXPECT_FALSE(button->testAttribute(Qt::WA_SetCursor));
    SendMouse(button, QEvent::MouseButtonPress, {5, 5});
    SendMouse(button, QEvent::MouseButtonRelease, {5, 5});
    // The press is now taken by the button itself, so the parent's count stays at 1.
    EXPECT_EQ(parent.presses, 1);
    EXPECT_EQ(pressed.count(), 1);
}

TEST_F(ButtonsTest, UnclickableCheckBoxPassesPressesOn) {
    PressRecorder parent;
    auto *box = new YqCheckBox(&parent);
    box->setGeometry(0, 0, 60, 24);
    box->SetClickable(false);
    SendMouse(box, QEvent::MouseButtonPress, {5, 5});
    SendMouse(box, QEvent::MouseButtonDblClick, {5, 5});
    EXPECT_EQ(parent.presses, 1);
    EXPECT_EQ(parent.doubleClicks, 1);

    box->SetClickable(true);
    // A full click both reaches the box and toggles it, and the parent sees none of it.
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, {5, 5});
    EXPECT_EQ(parent.presses, 1);
    EXPECT_TRUE(box->isChecked());
}

TEST_F(ButtonsTest, ResizeIsReportedOncePerChange) {
    YqButton button;
    // Showing first matters because a hidden widget's resize event is held back until it is shown.
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // The spy is created after showing, so the size set on first show is not counted.
    QSignalSpy resized(&button, &YqButton::sigButtonResize);

    button.resize(77, 33);
    ASSERT_EQ(resized.count(), 1);
    EXPECT_EQ(resized.at(0).at(0).toSize(), QSize(77, 33));
    // The same size again produces no resize event and no second report.
    button.resize(77, 33);
    EXPECT_EQ(resized.count(), 1);
    // setFixedSize also resizes, which counts as a change and is reported with the new size.
    button.setFixedSize(50, 20);
    ASSERT_EQ(resized.count(), 2);
    EXPECT_EQ(resized.at(1).at(0).toSize(), QSize(50, 20));
}

TEST_F(ButtonsTest, CheckButtonStateBeforeClick) {
    YqCheckButton button;
    button.resize(40, 20);
    std::vector<std::string> order;
    QObject::connect(&button, &YqCheckButton::sigStateChange, [&] { order.push_back("state"); });
    QObject::connect(&button, &YqCheckButton::sigClicked, [&] { order.push_back("clicked"); });
    EXPECT_TRUE(button.isCheckable());
    // An unchecked button carries an empty "state" property, and "checked" once it is checked.
    EXPECT_EQ(button.property("state").toString(), QString());

    // Checking from code reports the state change but no click.
    button.SetChecked(true);
    EXPECT_EQ(order, std::vector<std::string>{"state"});
    EXPECT_EQ(button.property("state").toString(), QStringLiteral("checked"));

    order.clear();
    QTest::mouseClick(&button, Qt::LeftButton, Qt::NoModifier, {5, 5});
    // A click unchecks the button, and the state change is reported before the click.
    EXPECT_EQ(order, (std::vector<std::string>{"state", "clicked"}));
    EXPECT_FALSE(button.isChecked());
    EXPECT_EQ(button.property("state").toString(), QString());
}

TEST_F(ButtonsTest, HoverIsReportedAfterTheDelayOncePerEntry) {
    // The second argument is the hover delay.
    YqHoverShowBtn button(nullptr, 20);
    std::vector<bool> hovers;
    QObject::connect(&button, &YqHoverShowBtn::sigHoverShow, [&](bool show) { hovers.push_back(show); });
    // The delay is observed through the button's only QTimer child.
    const auto *timer = button.findChild<QTimer *>();
    ASSERT_NE(timer, nullptr);

    // Leaving early: only the leave, and nothing left pending.
    SendPlain(&button, QEvent::Enter);
    EXPECT_TRUE(timer->isActive());
    SendPlain(&button, QEvent::Leave);
    // Leaving before the delay stops the timer and still reports false, although true was never
    // reported.
    EXPECT_FALSE(timer->isActive());
    EXPECT_EQ(hovers, std::vector<bool>{false});

    // Staying: one report per entry.
    for (int entry = 1; entry <= 2; ++entry) {
        hovers.clear();
        SendPlain(&button, QEvent::Enter);
        // qWaitFor keeps processing events until the delayed report arrives, giving up after
        // 10000.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !hovers.empty(); }, 10000));
        // The timer does not restart after firing, so one entry gives exactly one true.
        EXPECT_FALSE(timer->isActive());
        EXPECT_EQ(hovers, std::vector<bool>{true}) << "entry " << entry;
        SendPlain(&button, QEvent::Leave);
        EXPECT_EQ(hovers, (std::vector<bool>{true, false}));
    }
}

TEST_F(ButtonsTest, UnderlineIsDrawnOnlyWhileChecked) {
    const struct {
        const char *colourName;
        QColor colour;
        int height;
    } cases[] = {{nullptr, Qt::red, 2}, {"#00ff00", QColor(0, 255, 0), 4}};
    for (const auto &c : cases) {
        YqTextUnderlineBtn button;
        button.setCheckable(true);
        button.setFixedSize(64, 32);
        if (c.colourName != nullptr) {
            button.SetUnderlineColor(QString::fromLatin1(c.colourName));
        }
        button.SetUnderlineHeight(c.height);
        button.SetUnderlineWidth(20);
        // The unchecked button must show no row at all in the underline colour.
        EXPECT_TRUE(yqtest::RowsWithColour(button.grab().toImage(), c.colour).empty());

        button.setChecked(true);
        const QImage image = button.grab().toImage();
        const std::vector<int> rows = yqtest::RowsWithColour(image, c.colour);
        ASSERT_FALSE(rows.empty()) << c.height;
        // The pen of the underline height is centred on the line at H - h.
        EXPECT_EQ(rows.front(), 32 - c.height - c.height / 2) << c.height;
        // For height 2 the rows run from 32-2-1=29 to 32-2+0=30, and for height 4 from 32-4-2=26
        // to 28+1=29, so exactly h rows are coloured each time.
        EXPECT_EQ(rows.back(), 32 - c.height + (c.height - 1) / 2) << c.height;
        const int y = 32 - c.height;
        // At the line's centre row, x 31 and x 21 lie on the underline of width 20, while points a
        // full pen height beyond x 21 to the left or beyond x 41 to the right do not.
        EXPECT_TRUE(yqtest::IsColour(image, 31, y, c.colour));
        EXPECT_TRUE(yqtest::IsColour(image, 31 - 10, y, c.colour));
        EXPECT_FALSE(yqtest::IsColour(image, 31 - 10 - c.height, y, c.colour));
        EXPECT_FALSE(yqtest::IsColour(image, 31 + 10 + c.height, y, c.colour));
    }
}

// The active area of a 40 x 20 button lies above its top-left to bottom-right diagonal.
const QSize kTriangleSize(40, 20);

// Puts the system cursor at the same point that the synthetic event reports, so the two agree.
void MoveCursorTo(QWidget *widget, const QPoint &pos) {
    QCursor::setPos(widget->mapToGlobal(pos));
}

// The diagonal runs from (0,0) to (40,20), that is y = x/2, and only points strictly above it
// click: (21,10) clicks because 10 < 10.5, (20,10) lies on the line and (19,10) lies below it.
TEST_F(ButtonsTest, TriangleClicksCountOnlyAboveTheDiagonal) {
    const struct {
        QPoint pos;
        bool clicks;
    } cases[] = {
        {{30, 5}, true},   {{39, 19}, true}, {{39, 1}, true},   {{21, 10}, true},
        {{20, 10}, false}, {{10, 5}, false}, {{40, 20}, false}, {{0, 0}, false}, // on the diagonal
        {{5, 15}, false},  {{1, 19}, false}, {{19, 10}, false},                  // lower-left half
    };
    YqTriangleIconBtn button;
    button.setFixedSize(kTriangleSize);
    QSignalSpy clicked(&button, &YqTriangleIconBtn::sigClicked);
    for (const auto &c : cases) {
        // The spy is cleared for each point so that every case counts only its own click.
        clicked.clear();
        MoveCursorTo(&button, c.pos);
        SendMouse(&button, QEvent::MouseButtonPress, c.pos);
        SendMouse(&button, QEvent::MouseButtonRelease, c.pos);
        EXPECT_EQ(clicked.count(), c.clicks ? 1 : 0) << c.pos.x() << "," << c.pos.y();
    }
}

// At y 10 the diagonal is crossed at x 20, so a left-to-right sweep enters once at x 25, and
// (30,15) lies on the line, which makes it a leave; points exactly on the diagonal count as
// outside.
TEST_F(ButtonsTest, TriangleEnterAndLeaveOncePerCrossing) {
    const struct {
        const char *path;
        std::vector<QPoint> points;
        int enters;
        int leaves;
    } cases[] = {
        {"left to right", {{5, 10}, {10, 10}, {15, 10}, {20, 10}, {25, 10}, {30, 10}, {35, 10}}, 1, 0},
        {"across and back twice", {{10, 10}, {30, 10}, {10, 10}, {30, 10}, {30, 15}}, 2, 2},
        {"inside only", {{30, 5}, {35, 5}, {39, 1}}, 1, 0},
        {"along the diagonal", {{4, 2}, {10, 5}, {20, 10}, {30, 15}}, 0, 0},
    };
    for (const auto &c : cases) {
        YqTriangleIconBtn button;
        button.setFixedSize(kTriangleSize);
        QSignalSpy enters(&button, &YqTriangleIconBtn::sigEnter);
        QSignalSpy leaves(&button, &YqTriangleIconBtn::sigLeave);
        for (const QPoint &pos : c.points) {
            // The counts before each move show whether this particular move made the crossing.
            const int entersBefore = enters.count();
            const int leavesBefore = leaves.count();
            MoveCursorTo(&button, pos);
            SendMouse(&button, QEvent::MouseMove, pos);
            // The crossing move sets the cursor (a later move hands it back to the button's default).
            if (enters.count() > entersBefore) {
                EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor) << c.path;
            } else if (leaves.count() > leavesBefore) {
                EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor) << c.path;
            }
        }
        EXPECT_EQ(enters.count(), c.enters) << c.path;
        EXPECT_EQ(leaves.count(), c.leaves) << c.path;

        // Leaving the widget always reports a leave.
        SendPlain(&button, QEvent::Leave);
        // The extra leave comes even for the path along the diagonal, which never entered.
        EXPECT_EQ(leaves.count(), c.leaves + 1) << c.path;
        // After the widget is left, the cursor is back to the arrow.
        EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
    }
}

} // namespace
