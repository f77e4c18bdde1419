// The kit's slider: jumping to the pressed position, the value tip, the
// middle flag, scale ticks and the wheel. Runs offscreen and on the X server.

#include "WidgetTestEnv.h"

#include "YqLabel.h"
#include "YqRadiusTip.h"
#include "YqSlider.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <memory>

namespace {

// The upper bound in milliseconds for qWaitForWindowExposed.
constexpr int kWaitMs = 10000;
// Used by HasTickAt to recognise a tick pixel.
const QColor kTickColour(0x68, 0x6d, 0x76);

class SliderTest : public yqtest::WidgetTest {
protected:
    // A horizontal slider 0 ... 100, 200 x 40, in a shown window.
    void SetUp() override {
        // The slider is parented to the window, so resetting m_window also destroys the slider.
        // m_slider is never deleted on its own.
        m_window = std::make_unique<QWidget>();
        m_window->setGeometry(100, 100, 300, 120);
        m_slider = new YqSlider(m_window.get());
        m_slider->setOrientation(Qt::Horizontal);
        m_slider->setRange(0, 100);
        m_slider->setGeometry(20, 60, 200, 40);
        m_window->show();
        // An ASSERT failing in SetUp skips the test body, so no test runs against a window that
        // was never exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_window.get(), kWaitMs));
    }

    // A move delivered straight to the slider: the X pointer is shared with
    // other tests running on the same server.
    void MoveTo(int x) {
        // y = 20 is the vertical middle of the 40-pixel-high slider.
        const QPoint local(x, 20);
        // The global position is derived from the local one, so both coordinates of the event
        // agree with the slider's placement.
        QMouseEvent move(QEvent::MouseMove, local, m_slider->mapToGlobal(local), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(m_slider, &move);
    }

    void Click(int x) { QTest::mouseClick(m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(x, 20)); }

    std::unique_ptr<QWidget> m_window;
    YqSlider *m_slider = nullptr;
};

// The width is 200 over the range 0 ... 100, so the value is x / 2 truncated: 50 gives 25, 199
// gives 99 (from 99.5), 0 gives 0 and 100 gives 50. Each click emits sigClicked once, so four
// cases give four signals.
TEST_F(SliderTest, PressJumpsToThePosition) {
    QSignalSpy clicked(m_slider, &YqSlider::sigClicked);
    const struct {
        int x;
        int value;
    } cases[] = {{50, 25}, {199, 99}, {0, 0}, {100, 50}};
    for (const auto &c : cases) {
        Click(c.x);
        EXPECT_EQ(m_slider->value(), c.value) << c.x;
    }
    EXPECT_EQ(clicked.count(), 4);
    EXPECT_EQ(m_slider->pageStep(), 0);
}

// A click maps into the range from its minimum, not from 0.
TEST_F(SliderTest, PressCountsFromTheMinimum) {
    // With width 100 and range 10 ... 20, x = 50 is half the width, so 10 + 5 = 15.
    m_slider->setRange(10, 20);
    m_slider->setGeometry(20, 60, 100, 40);
    Click(50);
    EXPECT_EQ(m_slider->value(), 15);
}

// y = 25 on a 100-pixel height is a quarter down from the top, which is three quarters up from the
// bottom: 75.
TEST_F(SliderTest, VerticalCountsFromTheBottom) {
    m_slider->setOrientation(Qt::Vertical);
    m_slider->setGeometry(20, 0, 40, 100);
    QTest::mouseClick(m_slider, Qt::LeftButton, Qt::NoModifier, QPoint(20, 25));
    EXPECT_EQ(m_slider->value(), 75);
}

TEST_F(SliderTest, ClickDisabledEmitsNothing) {
    // With clicks disabled, a press neither moves the value from 0 nor emits sigClicked.
    m_slider->SetClickEnable(false);
    QSignalSpy clicked(m_slider, &YqSlider::sigClicked);
    Click(150);
    EXPECT_EQ(clicked.count(), 0);
    EXPECT_EQ(m_slider->value(), 0);
}

// The tip exists only after SetNeedTips(true) and is removed again by SetNeedTips(false). Turning
// it on also enables mouse tracking, which lets the buttonless MoveTo events reach the slider.
TEST_F(SliderTest, TipFollowsTheHandle) {
    EXPECT_EQ(m_slider->GetTipLabel(), nullptr);
    m_slider->SetNeedTips(true);
    YqRadiusTip *tip = m_slider->GetTipLabel();
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->size(), QSize(38, 38));
    EXPECT_TRUE(m_slider->hasMouseTracking());
    EXPECT_EQ(tip->findChild<YqLabel *>()->objectName(), QStringLiteral("YqSliderRadiusTip_Text"));

    // At value 0 the handle sits at the left end.
    MoveTo(2);
    ASSERT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->findChild<YqLabel *>()->text(), QStringLiteral("0"));
    const QPoint origin = m_slider->mapToGlobal(QPoint(0, 0));
    // The tip sits 44 pixels above the slider's top edge in global coordinates. Only an upper
    // bound is checked for x.
    EXPECT_EQ(tip->pos().y(), origin.y() - 44);
    EXPECT_LE(tip->pos().x(), origin.x() - 11 + 2);

    // x = 150 is far from the handle at value 0, so the tip hides.
    MoveTo(150);
    EXPECT_FALSE(tip->isVisible());

    // The click moves the value to 50 and shows the tip with that value. A Leave event sent to the
    // slider hides the tip again.
    Click(100);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->findChild<YqLabel *>()->text(), QStringLiteral("50"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(m_slider, &leave);
    EXPECT_FALSE(tip->isVisible());

    m_slider->SetNeedTips(false);
    EXPECT_EQ(m_slider->GetTipLabel(), nullptr);
}

// Columns holding a tick in the rows the ticks use (3 ... 12).
bool HasTickAt(const QImage &image, int x) {
    // Row 5 lies inside that band. The alpha bound requires a nearly opaque pixel, not only a
    // matching colour.
    return yqtest::IsColour(image, x, 5, kTickColour) && image.pixelColor(x, 5).alpha() > 200;
}

// The range 0 ... 4 over 200 pixels puts a tick every 50 pixels. The columns checked are offset by
// 2 (2, 52, 152, 198), and the midpoints 25, 75, 125 and 175 must hold none.
TEST_F(SliderTest, ScaleTicks) {
    m_slider->setRange(0, 4);
    m_slider->setValue(2);
    m_slider->SetPaintScale(true, QStringLiteral("dB"));
    const QImage image = yqtest::RenderTransparent(*m_slider);
    for (const int x : {0, 50, 150, 196}) {
        EXPECT_TRUE(HasTickAt(image, x + 2)) << x;
    }
    for (const int x : {25, 75, 125, 175}) {
        EXPECT_FALSE(HasTickAt(image, x)) << x;
    }
}

TEST_F(SliderTest, NoTicksAndNoJumpWithoutRoom) {
    // Maximum 0: nothing to divide the width by.
    m_slider->setRange(0, 0);
    // Every column is scanned, so no tick may be drawn anywhere.
    m_slider->SetPaintScale(true, QString());
    const QImage image = yqtest::RenderTransparent(*m_slider);
    for (int x = 0; x < image.width(); ++x) {
        EXPECT_FALSE(HasTickAt(image, x)) << x;
    }

    // A slider without width keeps its value on a press.
    m_slider->setRange(0, 100);
    m_slider->setValue(30);
    m_slider->setFixedWidth(0);
    QSignalSpy clicked(m_slider, &YqSlider::sigClicked);
    // Only a press is sent, with no release. The count of 1 shows that the press alone emits
    // sigClicked, even though the value stays at 30.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(0, 5), m_slider->mapToGlobal(QPoint(0, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_slider, &press);
    EXPECT_EQ(m_slider->value(), 30);
    EXPECT_EQ(clicked.count(), 1);
}

// The second AddMidFlagControl call adds nothing. The single flag keeps the first size, 20 x 10,
// centred at (200 - 20) / 2 = 90.
TEST_F(SliderTest, MiddleFlagOnlyOnce) {
    m_slider->AddMidFlagControl(20, 10);
    m_slider->AddMidFlagControl(40, 40);
    m_slider->SetMidFlagObjectname(QStringLiteral("mid"));
    const auto flags = m_slider->findChildren<YqLabel *>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(flags.size(), 1);
    EXPECT_EQ(flags.front()->geometry(), QRect(90, 0, 20, 10));
    EXPECT_EQ(flags.front()->objectName(), QStringLiteral("mid"));
    m_slider->SetMidFlagVisible(false);
    // isHidden reports the explicit hide, which is independent of whether the window is shown.
    EXPECT_TRUE(flags.front()->isHidden());
}

TEST_F(SliderTest, WheelOnlyWhenEnabled) {
    // Qt bounds a wheel step by the page step, which the slider starts at 0.
    m_slider->setPageStep(10);
    m_slider->setValue(50);
    const auto wheel = [this] {
        // The angle delta (0, 120) is one notch forward. Only the direction of the change is
        // checked, not its size.
        QWheelEvent event(QPointF(100, 20), m_slider->mapToGlobal(QPoint(100, 20)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(m_slider, &event);
    };
    // Before SetWheelEnable(true) the wheel leaves the value at 50.
    wheel();
    EXPECT_EQ(m_slider->value(), 50);
    m_slider->SetWheelEnable(true);
    wheel();
    EXPECT_GT(m_slider->value(), 50);
}

TEST_F(SliderTest, PropertyReachesTheStyle) {
    // SetProperty stores a dynamic property, which property() then reads back.
    m_slider->SetProperty(QStringLiteral("level"), QStringLiteral("high"));
    EXPECT_EQ(m_slider->property("level").toString(), QStringLiteral("high"));
}

} // namespace
