// Re-scaling of the window chrome, bubbles, slider and picture buttons for a
// screen of 144 DPI. Built at 96 DPI the factor is 1.5; built at 144 DPI the
// first change scales the 96-DPI design sizes up by the same 1.5.

#include "WidgetTestEnv.h"

#include "YqButton.h"
#include "YqChangeLoginBtn.h"
#include "YqCommonMask.h"
#include "YqCommonRadiusView.h"
#include "YqCommonTitleView.h"
#include "YqFloatTip.h"
#include "YqFramelessShadowWindow.h"
#include "YqImageWidget.h"
#include "YqLabel.h"
#include "YqMoveFrame.h"
#include "YqPopConfirmBubble.h"
#include "YqRadiusArrowMenu.h"
#include "YqRadiusButtonTip.h"
#include "YqRadiusTip.h"
#include "YqRoundImage.h"
#include "YqShadowWidget.h"
#include "YqSlider.h"
#include "YqTextIconBtn.h"
#include "YqTitleBar.h"

#include <QBoxLayout>

#include <functional>
#include <memory>

namespace {

// The DPI passed to every onDotsPerInchChanged call in this file; Scaled assumes it turns each
// design size into 1.5 times that size.
constexpr double kNewDpi = 144.0;

class RescaleKitTest : public yqtest::WidgetTest {
protected:
    // The expected values below are worked out only for a starting ratio of 1.0 or 1.5, so any
    // other screen skips the whole fixture instead of failing it.
    void SetUp() override {
        const double r0 = yqtest::ScreenRatio();
        if (r0 != 1.0 && r0 != 1.5) {
            GTEST_SKIP() << "expected sizes are given for 96 and 144 DPI";
        }
    }
    // The value after the change: x 1.5, truncated.
    static int Scaled(int value) { return int(value * 1.5); }
    // Each axis is truncated on its own, so QSize(50, 21) becomes (75, 31): 21 x 1.5 = 31.5 drops
    // to 31.
    static QSize Scaled(const QSize &size) { return {Scaled(size.width()), Scaled(size.height())}; }
};

// Wraps a default-constructed widget in a unique_ptr, so each table row builds a fresh widget that
// is destroyed at the end of its loop pass.
template <typename T> std::function<std::unique_ptr<QWidget>()> Make() {
    return [] { return std::make_unique<T>(); };
}

// Every family in the table must scale a fixed size of 50 x 21 to 75 x 31. The families without a
// default constructor get their own lambda.
TEST_F(RescaleKitTest, FixedSizeFamilies) {
    const struct {
        const char *family;
        std::function<std::unique_ptr<QWidget>()> make;
    } rows[] = {
        {"YqTitleBar", Make<YqTitleBar>()},
        {"YqCommonMask", [] { return std::make_unique<YqCommonMask>(nullptr); }},
        {"YqCommonTitleView", Make<YqCommonTitleView>()},
        {"YqCommonRadiusView", Make<YqCommonRadiusView>()},
        {"YqFloatTip", [] { return std::make_unique<YqFloatTip>(nullptr, true, true, 2); }},
        {"YqFramelessShadowWindow", Make<YqFramelessShadowWindow>()},
        {"YqImageWidget", Make<YqImageWidget>()},
        {"YqMoveFrame", Make<YqMoveFrame>()},
        {"YqRadiusArrowBubble", Make<YqRadiusArrowBubble>()},
        {"YqRadiusArrowMenu", [] { return std::make_unique<YqRadiusArrowMenu>(nullptr, QStringLiteral("item"), 4); }},
        {"YqRoundImage", Make<YqRoundImage>()},
        {"YqShadowWidget", Make<YqShadowWidget>()},
        {"YqRadiusButtonTip", Make<YqRadiusButtonTip>()},
    };
    for (const auto &row : rows) {
        const std::unique_ptr<QWidget> widget = row.make();
        // With this attribute off, closing the widget cannot delete it while the unique_ptr still
        // owns it.
        widget->setAttribute(Qt::WA_DeleteOnClose, false);
        widget->setFixedSize(50, 21);
        // The rescale hook is reached through YqDPIBase. A family that does not derive from it
        // gives null here, and the ASSERT ends the whole test at that row.
        auto *dpi = dynamic_cast<YqDPIBase *>(widget.get());
        ASSERT_NE(dpi, nullptr) << row.family;
        dpi->onDotsPerInchChanged(kNewDpi);
        // setFixedSize sets the minimum and maximum sizes as well, so the minimum is checked too:
        // after the change both must be 75 x 31.
        EXPECT_EQ(widget->size(), Scaled(QSize(50, 21))) << row.family;
        EXPECT_EQ(widget->minimumSize(), Scaled(QSize(50, 21))) << row.family;
    }
}

TEST_F(RescaleKitTest, ConfirmBubble) {
    YqPopConfirmBubble bubble(QStringLiteral("?"), QStringLiteral("no"), QStringLiteral("yes"));
    bubble.setFixedSize(200, 100);
    auto *message = bubble.findChild<YqLabel *>(QStringLiteral("YqPopConfirmBubble_MsgLabel"));
    message->setFixedSize(100, 20);
    auto *btnLayout = bubble.findChild<QBoxLayout *>(QStringLiteral("YqPopConfirmBubble_BtnLayout"));
    ASSERT_NE(btnLayout, nullptr);
    // Spacing 4 must become Scaled(4) = 6.
    btnLayout->setSpacing(4);
    bubble.onDotsPerInchChanged(kNewDpi);
    EXPECT_EQ(bubble.size(), Scaled(QSize(200, 100)));
    EXPECT_EQ(message->size(), Scaled(QSize(100, 20)));
    // The test never sets these margins, so the literal values are what the bubble itself holds
    // after the change.
    EXPECT_EQ(bubble.layout()->contentsMargins(), QMargins(24, 24, 24, 36));
    EXPECT_EQ(btnLayout->spacing(), Scaled(4));
    // The test never resizes the two buttons: their 58 x 24 must become 87 x 36.
    EXPECT_EQ(bubble.findChild<YqButton *>(QStringLiteral("YqPopConfirmBubble_BtnCancel"))->size(),
              Scaled(QSize(58, 24)));
    EXPECT_EQ(bubble.findChild<YqButton *>(QStringLiteral("YqPopConfirmBubble_BtnConfirm"))->size(),
              Scaled(QSize(58, 24)));
}

// The tip keeps its fixed 38 x 38 while its layout scales: bottom margin 8 becomes 12 and spacing
// 4 becomes 6.
TEST_F(RescaleKitTest, RadiusTipKeepsItsSize) {
    YqRadiusTip tip;
    tip.setFixedSize(38, 38);
    tip.SetContentMargins(0, 0, 0, 8);
    tip.layout()->setSpacing(4);
    tip.onDotsPerInchChanged(kNewDpi);
    EXPECT_EQ(tip.size(), QSize(38, 38));
    EXPECT_EQ(tip.layout()->contentsMargins(), QMargins(0, 0, 0, Scaled(8)));
    EXPECT_EQ(tip.layout()->spacing(), Scaled(4));
}

// The slider's 200 x 20 becomes 300 x 30. The 20 x 10 flag keeps its size and is centred again: x
// = (300 - 20) / 2 = 140.
TEST_F(RescaleKitTest, SliderRecentresItsMiddleFlag) {
    YqSlider slider;
    slider.setOrientation(Qt::Horizontal);
    slider.setFixedSize(200, 20);
    slider.AddMidFlagControl(20, 10);
    slider.SetNeedTips(true);
    slider.onDotsPerInchChanged(kNewDpi);
    EXPECT_EQ(slider.size(), Scaled(QSize(200, 20)));
    // Only labels parented straight to the slider are counted, so labels nested deeper do not
    // break the count of one.
    const auto flags = slider.findChildren<YqLabel *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(flags.size(), 1);
    // The flag is a label: its own size stays, its place follows the slider.
    EXPECT_EQ(flags.front()->geometry(), QRect((Scaled(200) - 20) / 2, 0, 20, 10));
    // The test never sets this margin; its bottom must come out as Scaled(8) = 12 after the
    // change.
    EXPECT_EQ(slider.GetTipLabel()->layout()->contentsMargins(), QMargins(0, 0, 0, Scaled(8)));
}

// The button's own fixed 80 x 40 stays, while the icon grows from 20 x 20 to 30 x 30 and the
// spacing from 4 to 6.
TEST_F(RescaleKitTest, TextIconButton) {
    YqTextIconBtn button(nullptr, true, true, 4, 0, true);
    button.setFixedSize(80, 40);
    button.SetIconSize(20, 20);
    button.SetContentsMargins(2, 3, 2, 3);
    QPixmap red(10, 10);
    red.fill(Qt::red);
    button.SetPixmap(red);
    button.onDotsPerInchChanged(kNewDpi);
    EXPECT_EQ(button.size(), QSize(80, 40));
    EXPECT_EQ(button.GetIconLabel()->size(), Scaled(QSize(20, 20)));
    EXPECT_EQ(button.layout()->spacing(), Scaled(4));
    // The expected 3 and 5 are 2 x 1.5 = 3 and 3 x 1.5 = 4.5 rounded up. They are not the
    // truncated 4 that Scaled would give.
    EXPECT_EQ(button.layout()->contentsMargins(), QMargins(3, 5, 3, 5));

    // The kept icon becomes what the icon label shows at the change.
    button.SetPixmap(QStringLiteral("/nonexistent/icon.png"));
    // The path names no file, so a null pixmap on the icon label shows that this last setting, and
    // not the earlier red pixmap, was used at the change.
    button.onDotsPerInchChanged(96.0);
    button.SetClickedEnable(true);
    EXPECT_TRUE(button.GetIconLabel()->pixmap(Qt::ReturnByValue).isNull());
}

// The button's sizes come from its own construction: 252 x 40 becomes 378 x 60, the icon 24 x 24
// becomes 36 x 36, and the text label's height is pinned at 36 through equal minimum and maximum.
TEST_F(RescaleKitTest, ChangeLoginButton) {
    YqChangeLoginBtn button;
    button.onDotsPerInchChanged(kNewDpi);
    EXPECT_EQ(button.size(), Scaled(QSize(252, 40)));
    const auto labels = button.findChildren<YqLabel *>();
    // findChildren searches recursively, so exactly two labels may exist anywhere below the
    // button. The indices below rely on the order it returns them in.
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels.at(0)->size(), Scaled(QSize(24, 24))); // icon
    EXPECT_EQ(labels.at(1)->minimumHeight(), Scaled(24));   // text
    EXPECT_EQ(labels.at(1)->maximumHeight(), Scaled(24));
}

} // namespace
