// Picture-bearing buttons: the icon-text button's "state" machine and dimmed
// icon, the image tile, the round image and the login method button.

#include "WidgetTestEnv.h"

#include "YqButton.h"
#include "YqChangeLoginBtn.h"
#include "YqImageWidget.h"
#include "YqLabel.h"
#include "YqRoundImage.h"
#include "YqTextIconBtn.h"

#include <QLayout>
#include <QSignalSpy>
#include <QTest>

namespace {

// Tests the kit's picture-bearing buttons. For YqTextIconBtn, the checks cover the "state" dynamic
// property set on it and its labels through hover, press, selected and disabled, the dimmed icon
// while clicking is off and its restoration after a DPI change, and the layout. YqImageWidget is
// checked for fitting and centring a picture and for its hover button, YqRoundImage for its
// circular clip, and YqChangeLoginBtn for its click. Filled, State and Hover build known pixmaps,
// read the property and send a full enter-leave pair. Pixels are read from renders on a
// transparent background.
class PictureButtonTest : public yqtest::WidgetTest {};

// A solid pixmap, so every pixel of any scaled copy has a known colour.
QPixmap Filled(int width, int height, const QColor &colour) {
    QPixmap pixmap(width, height);
    pixmap.fill(colour);
    return pixmap;
}

// An unset property also reads as an empty string. Where that difference matters, the tests check
// isValid instead.
QString State(const QWidget *widget) {
    return widget->property("state").toString();
}

// One complete hover, in and out, without any mouse movement.
void Hover(QWidget *widget) {
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(widget, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

TEST_F(PictureButtonTest, TextIconBtnSelectsOnceWithoutReactWhenSelected) {
    YqTextIconBtn button;
    button.resize(80, 40);
    // The second argument false means a selected button does not react to hover or clicks.
    button.SetAutoUpdateStyle(true, false);
    QSignalSpy clicked(&button, &YqTextIconBtn::sigClicked);

    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    EXPECT_EQ(State(&button), QStringLiteral("hover"));
    QTest::mousePress(&button, Qt::LeftButton);
    // A press sets "press" on both the button and its icon label.
    EXPECT_EQ(State(&button), QStringLiteral("press"));
    EXPECT_EQ(State(button.GetIconLabel()), QStringLiteral("press"));
    // A release inside the button selects it, sets "selected" on the button and its text label,
    // and emits one click.
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_TRUE(button.GetSelected());
    EXPECT_EQ(State(&button), QStringLiteral("selected"));
    EXPECT_EQ(State(button.GetTextLabel()), QStringLiteral("selected"));
    EXPECT_EQ(clicked.count(), 1);

    // Selected, it ignores hovers and clicks.
    Hover(&button);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.GetSelected());
    EXPECT_EQ(State(&button), QStringLiteral("selected"));
    EXPECT_EQ(clicked.count(), 1);

    button.SetSelected(false);
    // Deselecting clears the state to an empty string.
    EXPECT_EQ(State(&button), QString());
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.GetSelected());
    EXPECT_EQ(clicked.count(), 2);
}

TEST_F(PictureButtonTest, TextIconBtnTogglesWhenReactingWhenSelected) {
    YqTextIconBtn button;
    // With the second argument true, every click toggles selection and every click emits
    // sigClicked.
    button.SetAutoUpdateStyle(true, true);
    QSignalSpy clicked(&button, &YqTextIconBtn::sigClicked);
    for (const bool expected : {true, false, true}) {
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(button.GetSelected(), expected);
    }
    EXPECT_EQ(clicked.count(), 3);
}

TEST_F(PictureButtonTest, TextIconBtnWithoutAutoStyleSetsNoState) {
    YqTextIconBtn button;
    QSignalSpy hover(&button, &YqTextIconBtn::sigHover);
    QSignalSpy leave(&button, &YqTextIconBtn::sigLeave);
    Hover(&button);
    QTest::mouseClick(&button, Qt::LeftButton);
    // Without auto style, a click still selects and hover signals still fire, but the state
    // property is never created.
    EXPECT_TRUE(button.GetSelected());
    EXPECT_FALSE(button.property("state").isValid());
    EXPECT_EQ(hover.count(), 1);
    EXPECT_EQ(leave.count(), 1);
}

TEST_F(PictureButtonTest, TextIconBtnDimsItsIconWhenNotClickable) {
    YqTextIconBtn button;
    button.SetAutoUpdateStyle(true, false);
    button.SetPixmap(Filled(10, 10, Qt::red));

    button.SetClickedEnable(false);
    EXPECT_FALSE(button.GetClickedEnable());
    const QImage dimmed = button.GetIconLabel()->pixmap(Qt::ReturnByValue).toImage();
    ASSERT_FALSE(dimmed.isNull());
    // Dimming keeps the colour but lowers alpha to 153 of 255. The button and icon label both read
    // "disabled", and clicks are ignored.
    EXPECT_EQ(dimmed.pixelColor(5, 5).alpha(), 153);
    EXPECT_EQ(dimmed.pixelColor(5, 5).red(), 255);
    EXPECT_EQ(State(&button), QStringLiteral("disabled"));
    EXPECT_EQ(State(button.GetIconLabel()), QStringLiteral("disabled"));
    QSignalSpy clicked(&button, &YqTextIconBtn::sigClicked);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 0);

    button.SetClickedEnable(true);
    const QImage restored = button.GetIconLabel()->pixmap(Qt::ReturnByValue).toImage();
    EXPECT_EQ(restored.pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(State(&button), QString());
    button.SetSelected(true);
    button.SetClickedEnable(true);
    // Re-enabling a selected button restores "selected" rather than the empty state.
    EXPECT_EQ(State(&button), QStringLiteral("selected"));

    // A picture loaded from a path is shown but is not the kept icon.
    button.SetPixmap(QStringLiteral("/nonexistent/icon.png"));
    EXPECT_TRUE(button.GetIconLabel()->pixmap(Qt::ReturnByValue).isNull());
    button.SetClickedEnable(true);
    EXPECT_EQ(button.GetIconLabel()->pixmap(Qt::ReturnByValue).toImage().pixelColor(5, 5), QColor(Qt::red));
}

// A DPI change while clicking is off keeps the normal icon, not the dimmed
// one the button shows, for when clicking comes back.
TEST_F(PictureButtonTest, TextIconBtnRestoresItsFullIconAfterADpiChangeWhileNotClickable) {
    const struct {
        int disables;
        int dimmedAlpha;
    } cases[] = {{1, 153}, {2, 92}};
    for (const auto &c : cases) {
        YqTextIconBtn button;
        button.SetPixmap(Filled(10, 10, Qt::red));
        for (int i = 0; i < c.disables; ++i) {
            button.SetClickedEnable(false);
        }
        button.onDotsPerInchChanged(144.0);
        const QImage dimmed = button.GetIconLabel()->pixmap(Qt::ReturnByValue).toImage();
        ASSERT_FALSE(dimmed.isNull()) << c.disables;
        EXPECT_EQ(dimmed.pixelColor(5, 5).alpha(), c.dimmedAlpha) << c.disables;

        button.SetClickedEnable(true);
        const QImage restored = button.GetIconLabel()->pixmap(Qt::ReturnByValue).toImage();
        // Compared as a hex string, so a failure prints a readable colour.
        EXPECT_EQ(restored.pixelColor(5, 5).name(QColor::HexArgb).toStdString(), "#ffff0000") << c.disables;
    }
}

TEST_F(PictureButtonTest, TextIconBtnLayout) {
    const struct {
        bool horizontal;
        bool iconFirst;
        int stretchMode;
        int iconIndex;
        int count;
    } cases[] = {{true, true, 0, 1, 4}, {false, false, 0, 2, 4}, {true, true, 1, 0, 3}, {false, true, 1, 0, 3}};
    for (const auto &c : cases) {
        YqTextIconBtn button(nullptr, c.horizontal, c.iconFirst, 6, c.stretchMode, true);
        QLayout *layout = button.layout();
        EXPECT_EQ(layout->count(), c.count);
        EXPECT_EQ(layout->indexOf(button.GetIconLabel()), c.iconIndex);
        EXPECT_EQ(layout->spacing(), 6);
        EXPECT_EQ(button.GetIconLabel()->objectName(), QStringLiteral("YqTextIconBtn_iconLabel"));
        EXPECT_EQ(button.GetTextLabel()->objectName(), QStringLiteral("YqTextIconBtn_textLabel"));
    }
    // Only with the last argument true do the labels get object names.
    YqTextIconBtn unnamed(nullptr, true, true, 0, 0, false);
    EXPECT_TRUE(unnamed.GetIconLabel()->objectName().isEmpty());
}

TEST_F(PictureButtonTest, ImageWidgetFitsAndCentresThePicture) {
    YqImageWidget tile;
    tile.resize(100, 100);
    tile.SetPixmap(Filled(400, 200, Qt::red));
    QImage image = yqtest::RenderTransparent(tile);
    // A 400 × 200 picture fits 100 × 100 as 100 × 50, centred vertically on rows 25 to 74. Rows 24
    // and 75 stay transparent.
    EXPECT_EQ(image.pixelColor(50, 24).alpha(), 0);
    EXPECT_EQ(image.pixelColor(50, 25), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(0, 50), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(99, 74), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(50, 75).alpha(), 0);

    tile.SetBgColor(QStringLiteral("#0000ff"));
    image = yqtest::RenderTransparent(tile);
    // The background colour fills the area the picture leaves free.
    EXPECT_EQ(image.pixelColor(50, 10), QColor(Qt::blue));

    // Nothing to fit: nothing drawn.
    for (const QPixmap &empty : {QPixmap(), QPixmap(0, 20), QPixmap(20, 0)}) {
        tile.SetPixmap(empty);
        image = yqtest::RenderTransparent(tile);
        EXPECT_EQ(image.pixelColor(50, 50).alpha(), 0);
    }
    tile.SetImagePath(QStringLiteral("/nonexistent/picture.png"));
    EXPECT_EQ(yqtest::RenderTransparent(tile).pixelColor(50, 50).alpha(), 0);
}

TEST_F(PictureButtonTest, ImageWidgetHoverButton) {
    QWidget window;
    auto *tile = new YqImageWidget(&window);
    tile->setGeometry(0, 0, 100, 80);
    tile->SetBtnObjName(QStringLiteral("del"));
    window.show();
    auto *button = tile->findChild<YqButton *>(QStringLiteral("del"));
    ASSERT_NE(button, nullptr);
    // The 16 × 16 button sits at the top-right corner: 84 = 100 − 16.
    EXPECT_EQ(button->geometry(), QRect(84, 0, 16, 16));
    QSignalSpy hover(tile, &YqImageWidget::sigHover);
    QSignalSpy btnClick(tile, &YqImageWidget::sigBtnClick);
    QSignalSpy clicked(tile, &YqImageWidget::sigClicked);
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(tile, &enter);
    // On enter the button shows only after SetBtnHoverVisible(true). Leave hides it again.
    EXPECT_FALSE(button->isVisible());
    tile->SetBtnHoverVisible(true);
    QApplication::sendEvent(tile, &enter);
    EXPECT_TRUE(button->isVisible());
    button->click();
    EXPECT_EQ(btnClick.count(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tile, &leave);
    EXPECT_FALSE(button->isVisible());
    // A click away from the button emits the tile's own sigClicked.
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(hover.count(), 2);
}

TEST_F(PictureButtonTest, RoundImageClipsToACircle) {
    for (const QSize source : {QSize(40, 40), QSize(80, 40)}) {
        YqRoundImage round;
        round.resize(40, 40);
        round.SetPixMap(Filled(source.width(), source.height(), Qt::red), 40);
        const QImage image = yqtest::RenderTransparent(round);
        for (const QPoint &corner : {QPoint(1, 1), QPoint(38, 1), QPoint(1, 38), QPoint(38, 38)}) {
            // Corner pixels fall outside the circle and stay transparent for both sources.
            EXPECT_EQ(image.pixelColor(corner).alpha(), 0) << source.width();
        }
        // A non-square source is stretched over the whole square.
        for (const QPoint &inside : {QPoint(20, 20), QPoint(20, 4), QPoint(20, 35)}) {
            EXPECT_EQ(image.pixelColor(inside), QColor(Qt::red)) << source.width() << " " << inside.y();
        }
    }
    YqRoundImage empty;
    empty.resize(20, 20);
    // An empty pixmap with size 0 draws nothing.
    empty.SetPixMap(QPixmap(), 0);
    EXPECT_EQ(yqtest::RenderTransparent(empty).pixelColor(10, 10).alpha(), 0);
}

TEST_F(PictureButtonTest, ChangeLoginButton) {
    YqChangeLoginBtn button;
    // A new button has a fixed 252 × 40 size, a set object name and flag 0. SetTxt stores the flag
    // given with the text.
    EXPECT_EQ(button.size(), QSize(252, 40));
    EXPECT_EQ(button.objectName(), QStringLiteral("YqLoginView_ChangeLoginMethodBtn"));
    EXPECT_EQ(button.GetFlag(), 0);
    button.SetTxt(QStringLiteral("手机号登录"), 2);
    EXPECT_EQ(button.GetFlag(), 2);
    QSignalSpy clicked(&button, &YqChangeLoginBtn::sigClicked);
    QTest::mousePress(&button, Qt::LeftButton);
    // A press alone emits nothing; sigClicked fires on release.
    EXPECT_EQ(clicked.count(), 0);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

} // namespace
