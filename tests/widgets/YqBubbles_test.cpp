// Pop-up surfaces: arrow bubbles (placement, painting, closing), the confirm
// bubble, arrow menu, tips and the menu that closes on outside presses. Runs
// offscreen and on the X server (xcb, no window manager: exact positions).

#include "WidgetTestEnv.h"

#include "YqButton.h"
#include "YqFloatTip.h"
#include "YqLabel.h"
#include "YqMenu.h"
#include "YqPopConfirmBubble.h"
#include "YqRadiusArrowBubble.h"
#include "YqRadiusArrowMenu.h"
#include "YqRadiusButtonTip.h"
#include "YqRadiusTip.h"

#include <QCursor>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace {

// Upper bound for each wait on a window being exposed or a condition turning true; each wait
// returns as soon as its condition holds.
constexpr int kWaitMs = 10000;
using Dir = YqRadiusArrowBubble::_ARROW_DIRECTION;

// A relation widget as a window of 100 x 30 at global (200, 300).
class BubbleTest : public yqtest::WidgetTest {
protected:
    void SetUp() override {
        m_relation = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        m_relation->setGeometry(200, 300, 100, 30);
        m_relation->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_relation.get(), kWaitMs));
        // Every expected coordinate below is a global point computed from (200, 300), so the test
        // stops here if the window did not land exactly there.
        ASSERT_EQ(m_relation->mapToGlobal(QPoint(0, 0)), QPoint(200, 300));
    }

    // A 120 x 60 bubble pointing at the relation widget (owned by it).
    YqRadiusArrowBubble *MakeBubble(int direction) {
        // The bubble is parented to the relation widget, so one that a test does not delete goes
        // away with m_relation when the fixture ends.
        auto *bubble = new YqRadiusArrowBubble(m_relation.get());
        // The int is cast to the enum unchecked, so cases can pass values outside the named
        // directions (7, 9) to see how the bubble handles them.
        bubble->SetArrowDirection(static_cast<Dir>(direction));
        bubble->setFixedSize(120, 60);
        return bubble;
    }

    // Owns the relation window that every bubble of a test points at and is placed against.
    std::unique_ptr<QWidget> m_relation;
};

TEST_F(BubbleTest, DefaultPlacement) {
    const struct {
        int direction;
        int shadow;
        QPoint expected;
    } cases[] = {
        {YqRadiusArrowBubble::ARROW_TOP, 0, {230, 334}},
        {YqRadiusArrowBubble::ARROW_BOTTOM, 0, {230, 236}},
        {YqRadiusArrowBubble::ARROW_LEFT, 0, {304, 280}},
        {YqRadiusArrowBubble::ARROW_RIGHT, 0, {76, 295}},
        {7, 0, {0, 0}},
        {YqRadiusArrowBubble::ARROW_BOTTOM, 6, {224, 240}},
        {YqRadiusArrowBubble::ARROW_LEFT, 6, {300, 274}},
    };
    // The expected points put the bubble 4 pixels from the relation widget: below it at
    // 300+30+4=334, above it at 300-60-4=236, left of it at 200-120-4=76. An x of 230 puts the
    // bubble's x+20 over the relation widget's centre, 200+50=250. Direction 7 names no side, and
    // the bubble stays at (0, 0).
    for (const auto &c : cases) {
        YqRadiusArrowBubble *bubble = MakeBubble(c.direction);
        if (c.shadow > 0) {
            bubble->SetShadowWidth(c.shadow);
        }
        bubble->show();
        EXPECT_EQ(bubble->pos(), c.expected) << c.direction << " shadow " << c.shadow;
        bubble->close();
        // Each case deletes its bubble, so no bubble from an earlier case is still shown on the
        // relation widget.
        delete bubble;
    }
}

TEST_F(BubbleTest, NoPlacementWhenTurnedOff) {
    YqRadiusArrowBubble *bubble = MakeBubble(YqRadiusArrowBubble::ARROW_BOTTOM);
    // With default placement off, show keeps the point given to move instead of computing one from
    // the relation widget.
    bubble->SetUseDefaultPos(false);
    bubble->move(500, 100);
    bubble->show();
    EXPECT_EQ(bubble->pos(), QPoint(500, 100));
    bubble->close();
}

// Alpha at a point of the bubble drawn without background.
struct PaintRow {
    int direction;
    QPoint apex;    // just inside the apex
    QPoint body;    // inside the body
    QPoint outside; // just beside the arrow's base, outside the shape
};

// The points are in the bubble's own 120 x 60 coordinates. For ARROW_TOP the apex x of 20 is the
// arrow's centre, and its 15-pixel base spans about 12 to 28. So (32, 6) lies beside the base and
// still above the body, which starts at the arrow's height of 10.
TEST_F(BubbleTest, PaintsBodyAndArrowPerDirection) {
    // 120 x 60, arrow position 20, width 15, height 10, no shadow band.
    const PaintRow rows[] = {
        {YqRadiusArrowBubble::ARROW_TOP, {20, 3}, {60, 35}, {32, 6}},
        {YqRadiusArrowBubble::ARROW_BOTTOM, {20, 56}, {60, 25}, {32, 54}},
        {YqRadiusArrowBubble::ARROW_LEFT, {3, 20}, {60, 30}, {6, 32}},
        {YqRadiusArrowBubble::ARROW_RIGHT, {116, 20}, {50, 30}, {114, 32}},
    };
    for (const PaintRow &row : rows) {
        YqRadiusArrowBubble *bubble = MakeBubble(row.direction);
        bubble->SetBgColor(Qt::red);
        bubble->resize(120, 60);
        // The bubble is never shown here: render paints it straight into the image at its current
        // size.
        const QImage image = yqtest::RenderTransparent(*bubble);
        // The apex sits on the antialiased tip of the shape, so it is checked against a threshold
        // and a colour tolerance, while the body pixel must be exactly red.
        EXPECT_GT(image.pixelColor(row.apex).alpha(), 200) << row.direction;
        EXPECT_TRUE(yqtest::IsColour(image, row.apex.x(), row.apex.y(), Qt::red)) << row.direction;
        EXPECT_EQ(image.pixelColor(row.body), QColor(Qt::red)) << row.direction;
        EXPECT_LT(image.pixelColor(row.outside).alpha(), 16) << row.direction;
        delete bubble;
    }
    // Direction 9 names no side, and nothing is expected to be painted, not even at the centre.
    YqRadiusArrowBubble *none = MakeBubble(9);
    none->resize(120, 60);
    EXPECT_EQ(yqtest::RenderTransparent(*none).pixelColor(60, 30).alpha(), 0);
}

TEST_F(BubbleTest, ShadowWidthInsetsTheShape) {
    YqRadiusArrowBubble *bubble = MakeBubble(YqRadiusArrowBubble::ARROW_BOTTOM);
    bubble->SetShadowWidth(6);
    bubble->resize(120, 60);
    const QImage image = yqtest::RenderTransparent(*bubble);
    // With a 6-pixel shadow width the whole shape moves inward, the arrow's apex to 20+6=26.
    // Points 3 pixels from each edge stay empty, and so do (60, 47), below the body but away from
    // the arrow, and (26, 58), under the apex. Points 8 pixels in are painted.
    for (const QPoint &band : {QPoint(3, 20), QPoint(116, 20), QPoint(60, 3), QPoint(60, 47), QPoint(26, 58)}) {
        EXPECT_EQ(image.pixelColor(band).alpha(), 0) << band.x() << "," << band.y();
    }
    for (const QPoint &inside : {QPoint(8, 20), QPoint(111, 20), QPoint(60, 8), QPoint(26, 51)}) {
        EXPECT_GT(image.pixelColor(inside).alpha(), 200) << inside.x() << "," << inside.y();
    }
}

TEST_F(BubbleTest, PressOutsideClosesPressInsideKeeps) {
    YqRadiusArrowBubble *bubble = MakeBubble(YqRadiusArrowBubble::ARROW_BOTTOM);
    QSignalSpy clicked(bubble, &YqRadiusArrowBubble::sigClicked);
    QSignalSpy closed(bubble, &YqRadiusArrowBubble::sigClosed);
    bubble->show();
    // A press inside emits sigClicked but neither hides the bubble nor emits sigClosed.
    QTest::mouseClick(bubble, Qt::LeftButton, Qt::NoModifier, QPoint(60, 20));
    EXPECT_GE(clicked.count(), 1);
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_EQ(closed.count(), 0);

    clicked.clear();
    // The press lands on the relation widget, not the bubble. It still reaches the bubble through
    // its watch on the application, which emits sigClicked and closes the bubble.
    QTest::mouseClick(m_relation.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_GE(clicked.count(), 1);
    EXPECT_FALSE(bubble->isVisible());
    EXPECT_EQ(closed.count(), 1);

    // Closed, it no longer watches the application.
    clicked.clear();
    QTest::mouseClick(m_relation.get(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(clicked.count(), 0);
}

// Move-out reads the cursor position. On the X server the pointer is shared
// with the other tests running there, so these cases run offscreen, where
// each program has its own cursor.
bool OwnCursor() {
    return !yqtest::IsPlatform("xcb");
}

// The cursor is put at a global point, then a move reaches the application.
void MoveCursorTo(QWidget *receiver, const QPoint &global) {
    // Setting the cursor comes first. The move event only makes the bubble run its check, and the
    // position checked is the cursor's, not the event's.
    QCursor::setPos(global);
    QMouseEvent move(QEvent::MouseMove, receiver->mapFromGlobal(global), global, Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(receiver, &move);
}

TEST_F(BubbleTest, MoveOutCloses) {
    if (!OwnCursor()) {
        GTEST_SKIP() << "the X pointer is shared with other tests";
    }
    YqRadiusArrowBubble *bubble = MakeBubble(YqRadiusArrowBubble::ARROW_BOTTOM);
    bubble->SetMoveOutClose(true);
    // Press-out closing is turned off so that only the move-out rule can close the bubble.
    bubble->SetPressOutClose(false);
    bubble->show();
    ASSERT_EQ(bubble->geometry(), QRect(230, 236, 120, 60));
    QCursor::setPos(250, 310);
    if (QCursor::pos() != QPoint(250, 310)) {
        GTEST_SKIP() << "this platform does not move the cursor";
    }
    // Relation widget, the gap between them, the bubble: all keep it open.
    for (const QPoint &inside : {QPoint(250, 310), QPoint(250, 298), QPoint(300, 260), QPoint(205, 329)}) {
        // (250, 298) lies in the 4-pixel gap between the bubble's bottom at 236+60=296 and the
        // relation widget's top at 300. (205, 329) is the relation widget's last row. So the open
        // area includes the gap.
        MoveCursorTo(m_relation.get(), inside);
        EXPECT_TRUE(bubble->isVisible()) << inside.x() << "," << inside.y();
    }
    // (600, 500) is outside the bubble, the gap and the relation widget, so this move closes the
    // bubble.
    MoveCursorTo(m_relation.get(), QPoint(600, 500));
    EXPECT_FALSE(bubble->isVisible());
}

TEST_F(BubbleTest, MoveOutWithoutRelationWidgetUsesTheBubbleAlone) {
    if (!OwnCursor()) {
        GTEST_SKIP() << "the X pointer is shared with other tests";
    }
    // This bubble has no relation widget, so its open area is its own rectangle, 400 to 520 by 100
    // to 160. The moves still go to m_relation only as a receiver of the event; (450, 200) is
    // below the rectangle.
    auto bubble = std::make_unique<YqRadiusArrowBubble>();
    bubble->SetMoveOutClose(true);
    bubble->SetUseDefaultPos(false);
    bubble->setGeometry(400, 100, 120, 60);
    bubble->show();
    QCursor::setPos(450, 120);
    if (QCursor::pos() != QPoint(450, 120)) {
        GTEST_SKIP() << "this platform does not move the cursor";
    }
    MoveCursorTo(m_relation.get(), QPoint(450, 120));
    EXPECT_TRUE(bubble->isVisible());
    MoveCursorTo(m_relation.get(), QPoint(450, 200));
    EXPECT_FALSE(bubble->isVisible());
}

TEST_F(BubbleTest, ConfirmBubbleButtons) {
    auto *bubble = new YqPopConfirmBubble(QStringLiteral("删除？"), QStringLiteral("取消"), QStringLiteral("确定"),
                                          m_relation.get());
    QSignalSpy confirm(bubble, &YqPopConfirmBubble::sigConfirm);
    QSignalSpy cancel(bubble, &YqPopConfirmBubble::sigCancel);
    // The children are found by fixed object names, so renaming them inside the bubble makes these
    // lookups fail.
    EXPECT_EQ(bubble->findChild<YqLabel *>(QStringLiteral("YqPopConfirmBubble_MsgLabel"))->text(),
              QStringLiteral("删除？"));
    auto *cancelBtn = bubble->findChild<YqButton *>(QStringLiteral("YqPopConfirmBubble_BtnCancel"));
    auto *confirmBtn = bubble->findChild<YqButton *>(QStringLiteral("YqPopConfirmBubble_BtnConfirm"));
    ASSERT_NE(cancelBtn, nullptr);
    ASSERT_NE(confirmBtn, nullptr);
    EXPECT_EQ(cancelBtn->size(), QSize(58, 24));
    EXPECT_EQ(confirmBtn->text(), QStringLiteral("确定"));
    bubble->show();
    // Each button emits only its own signal, once per click.
    confirmBtn->click();
    cancelBtn->click();
    EXPECT_EQ(confirm.count(), 1);
    EXPECT_EQ(cancel.count(), 1);
    EXPECT_TRUE(bubble->isVisible()); // its owner closes it
    bubble->close();
}

TEST_F(BubbleTest, ArrowMenuItemClosesThenTriggers) {
    auto *menu = new YqRadiusArrowMenu(m_relation.get(), QStringLiteral("menuItem"), 5);
    menu->AddItem(QStringLiteral("one"), 30, 7);
    menu->AddItem(QStringLiteral("two"), 30, 9);
    QStringList order;
    QObject::connect(menu, &YqRadiusArrowMenu::sigClosed, [&] { order << QStringLiteral("closed"); });
    QObject::connect(menu, &YqRadiusArrowMenu::sigClose, [&] { order << QStringLiteral("close"); });
    QObject::connect(menu, &YqRadiusArrowMenu::sigTriggered, [&](int type, std::string name, std::string data) {
        order << QStringLiteral("triggered %1 '%2' '%3'")
                     .arg(type)
                     .arg(QString::fromStdString(name), QString::fromStdString(data));
    });
    // Show with a point and a size sets the menu's geometry to exactly that rectangle.
    menu->Show(QPoint(100, 100), QSize(120, 100));
    EXPECT_EQ(menu->geometry(), QRect(100, 100, 120, 100));
    const auto items = menu->findChildren<YqButton *>(QStringLiteral("menuItem"));
    ASSERT_EQ(items.size(), 2);
    items.at(1)->click();
    // The second item was added with type 9. Clicking it gives closed, then close, then triggered
    // with empty name and data, so a receiver of sigTriggered sees the menu already closed.
    EXPECT_EQ(order, QStringList({"closed", "close", "triggered 9 '' ''"}));
    EXPECT_FALSE(menu->isVisible());

    int forms = 0;
    // sigTriggered is counted by name among all meta-methods, and three forms are expected.
    // std::string must be a registered meta type so that its string arguments can pass through
    // queued connections.
    for (int i = 0; i < menu->metaObject()->methodCount(); ++i) {
        forms += menu->metaObject()->method(i).name() == "sigTriggered" ? 1 : 0;
    }
    EXPECT_EQ(forms, 3);
    EXPECT_TRUE(QMetaType::isRegistered(QMetaType::type("std::string")));
}

TEST_F(BubbleTest, ArrowMenuMarginsFollowTheArrowSide) {
    const struct {
        int direction;
        QMargins expected;
    } cases[] = {{YqRadiusArrowBubble::ARROW_LEFT, {10, 5, 10, 5}},
                 {YqRadiusArrowBubble::ARROW_RIGHT, {10, 5, 10, 5}},
                 {YqRadiusArrowBubble::ARROW_TOP, {0, 15, 0, 15}},
                 {YqRadiusArrowBubble::ARROW_BOTTOM, {0, 15, 0, 15}}};
    for (const auto &c : cases) {
        // A new menu for each case, on the stack and without a parent, so each direction builds
        // its layout from nothing.
        YqRadiusArrowMenu menu(nullptr, QStringLiteral("item"), 5);
        menu.SetArrowDirection(static_cast<Dir>(c.direction));
        menu.AddItem(QStringLiteral("a"), 20, 1);
        menu.AddItem(QStringLiteral("b"), 20, 2);
        auto *layout = qobject_cast<QVBoxLayout *>(menu.layout());
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->contentsMargins(), c.expected) << c.direction;
        EXPECT_EQ(layout->count(), 3); // the stretch first, then the items
        EXPECT_EQ(layout->itemAt(0)->spacerItem() != nullptr, true);
    }
}

TEST_F(BubbleTest, MenuWithSubMenuClosesOnOutsidePress) {
    QPushButton outside(QStringLiteral("elsewhere"));
    outside.setGeometry(700, 500, 80, 30);
    outside.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outside, kWaitMs));
    // Without a submenu the outside press reaches the button and the menu stays visible. With a
    // submenu the menu closes on the press, and the button never sees it.
    for (const bool withSubMenu : {false, true}) {
        YqMenu menu;
        menu.addAction(QStringLiteral("a"));
        YqMenu sub(QStringLiteral("more"));
        sub.addAction(QStringLiteral("b"));
        if (withSubMenu) {
            menu.AddSubMenu(&sub);
            // The action that carries the submenu must not be checkable.
            EXPECT_FALSE(menu.actions().last()->isCheckable());
        }
        menu.popup(QPoint(100, 100));
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isVisible(); }, kWaitMs));
        QSignalSpy pressed(&outside, &QPushButton::pressed);
        QTest::mousePress(&outside, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        // The count is read between press and release, because pressed belongs to the press alone.
        const int presses = pressed.count();
        QTest::mouseRelease(&outside, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        EXPECT_EQ(menu.isVisible(), !withSubMenu) << withSubMenu;
        EXPECT_EQ(presses, withSubMenu ? 0 : 1) << withSubMenu;
        menu.close();
    }
}

TEST_F(BubbleTest, FloatTipClosesItselfAfterItsTime) {
    // QPointer turns null once the tip deletes itself, which is how the test sees it close. A
    // short auto-hide time keeps the wait brief.
    QPointer<YqFloatTip> quick = new YqFloatTip(nullptr, true, true, 4);
    quick->SetAutoHideTime(1);
    quick->SetText(QStringLiteral("已复制"));
    quick->SetIconSize(30, 30);
    quick->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return quick.isNull(); }, kWaitMs));

    QPointer<YqFloatTip> standard = new YqFloatTip(nullptr, false, true, 0);
    standard->SetIconSize(30, 30); // no icon label: nothing to size
    standard->SetImageLabelObjectName(QStringLiteral("icon"));
    standard->show();
    // With no auto-hide time set, the tip has one QTimer child: single-shot, 10000 long, and
    // running once the tip is shown.
    const auto timers = standard->findChildren<QTimer *>();
    ASSERT_EQ(timers.size(), 1);
    EXPECT_EQ(timers.front()->interval(), 10000);
    EXPECT_TRUE(timers.front()->isSingleShot());
    EXPECT_TRUE(timers.front()->isActive());
    standard->close();
    // Closing the tip also deletes it, so the pointer turns null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return standard.isNull(); }, kWaitMs));
}

TEST_F(BubbleTest, ButtonTipShowsOnPressAndOnHoverWhenAsked) {
    for (const bool onHover : {false, true}) {
        // Enter shows the tip only when the button was built with hover enabled. Leave hides it in
        // both cases, and a press shows it either way.
        auto *button = new YqRadiusButtonTip(onHover, m_relation.get());
        button->setGeometry(10, 5, 40, 20);
        button->show();
        YqRadiusTip *tip = button->GetTipLabel();
        EXPECT_EQ(tip->findChild<YqLabel *>()->objectName(), QStringLiteral("YqRadiusTip_Text"));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(button, &enter);
        EXPECT_EQ(tip->isVisible(), onHover) << onHover;
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(button, &leave);
        EXPECT_FALSE(tip->isVisible());
        QTest::mousePress(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        EXPECT_TRUE(tip->isVisible()) << onHover;
        QTest::mouseRelease(button, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        tip->close();
        delete button;
    }
}

TEST_F(BubbleTest, RadiusTipText) {
    YqRadiusTip tip(m_relation.get());
    tip.SetText(QStringLiteral("音量"));
    tip.SetTextLabelObjName(QStringLiteral("tipText"));
    tip.SetTextSize(40, 20);
    // SetTextLabelObjName renames the tip's text label, so the label is found by the new name with
    // the text and size set before.
    auto *label = tip.findChild<YqLabel *>(QStringLiteral("tipText"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("音量"));
    EXPECT_EQ(label->size(), QSize(40, 20));
    EXPECT_EQ(label->font().family(), QStringLiteral("Microsoft YaHei"));
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
}

} // namespace
