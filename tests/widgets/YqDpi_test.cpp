// DPI state, size steps, the DPI watcher and the re-scale handlers of every
// widget family. Runs at 96 DPI and again at 144 DPI (QT_FONT_DPI).

#include "WidgetTestEnv.h"

#include "YqButton.h"
#include "YqCheckBox.h"
#include "YqCheckButton.h"
#include "YqComboBox.h"
#include "YqDpiCore.h"
#include "YqHBoxLayout.h"
#include "YqHoverShowBtn.h"
#include "YqIconText.h"
#include "YqLabel.h"
#include "YqLineEdit.h"
#include "YqLoadingLabel.h"
#include "YqTextEdit.h"
#include "YqTextUnderlineBtn.h"
#include "YqTriangleIconBtn.h"
#include "YqVBoxLayout.h"
#include "YqWidget.h"

#include <QMetaObject>
#include <QMovie>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

using yqtest::ScreenRatio;

// Tests the kit's DPI base and the handlers built on it. DpiProbe is a concrete YqDPIBase with an
// empty handler, so the base's step table, pre-scale ratio tracking and screen-size helpers can be
// called without any widget. YqDpiCore is driven by invoking the primary screen's
// logicalDotsPerInchChanged signal directly. The rescale tests call each family's
// onDotsPerInchChanged(168.0) and compare the result with tables that hold one column for a 96 DPI
// run and one for a 144 DPI run. RescaleTest skips at any other screen ratio.
class DpiProbe : public YqDPIBase {
public:
    void onDotsPerInchChanged(double) override {}
};

class DpiTest : public yqtest::WidgetTest {};

TEST_F(DpiTest, SizeStepsFollowTheTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each row pairs a DPI with the step the base must return. Edges sit just below and exactly on
    // a boundary: 134.39 still gives 1.25, while 134.4 (96 × 1.4) gives 1.5. Zero, negative, NaN
    // and infinite DPI all expect the largest step, 3.0.
    const struct {
        double dpi;
        double step;
    } cases[] = {
        {96, 1.0},     {1, 1.0},      {96.01, 1.25}, {120, 1.25}, {134.39, 1.25}, {134.4, 1.5}, {144, 1.5},
        {153.59, 1.5}, {153.6, 1.75}, {168, 1.75},   {192, 2.0},  {216, 2.25},    {240, 2.5},   {249.59, 2.5},
        {249.6, 3.0},  {250, 3.0},    {288, 3.0},    {0, 3.0},    {-96, 3.0},     {nan, 3.0},   {inf, 3.0},
    };
    const DpiProbe probe;
    for (const auto &c : cases) {
        // Exact equality works here because every expected step is a sum of powers of two, so it
        // is stored exactly as a double. The streamed DPI names the failing row.
        EXPECT_EQ(probe.getScaleFromCurrentDpi(c.dpi), c.step) << "dpi " << c.dpi;
    }
}

// A fresh probe must already hold the screen's ratio in all three ratio fields, report no scaling
// yet and use 96 as its base DPI.
TEST_F(DpiTest, StateStartsAtTheScreenRatio) {
    const DpiProbe probe;
    EXPECT_DOUBLE_EQ(probe.currentRatio, ScreenRatio());
    EXPECT_DOUBLE_EQ(probe.getCurrrentScalePreScale(), ScreenRatio());
    EXPECT_DOUBLE_EQ(probe.lastRatio, ScreenRatio());
    EXPECT_FALSE(probe.isScaled());
    EXPECT_EQ(probe.baseDpi, 96.0);
}

// At 144 DPI this is the sequence 144, 96, 96: 1.5/false, 1/1.5/true, 1/1.5/false.
TEST_F(DpiTest, PreScaleFollowsRatioChanges) {
    const double r0 = ScreenRatio();
    const double screenDpi = r0 * 96.0;
    // Picks the other of the two supported DPIs, so the ratio really changes whichever run this
    // is.
    const double otherDpi = r0 == 1.5 ? 96.0 : 144.0;
    // lastRatio starts at r0, so the first real change returns the new ratio over r0. At 96 DPI:
    // (144/96)/1 = 1.5. At 144 DPI: (96/96)/1.5 ≈ 0.667.
    const double factor = (otherDpi / 96.0) / r0;
    DpiProbe probe;

    // The screen's own DPI changes nothing. The call returns the held pre-scale, which starts at
    // r0, and isScaled stays false.
    EXPECT_DOUBLE_EQ(probe.getScaleFromPreScale(screenDpi), r0);
    EXPECT_FALSE(probe.isScaled());
    EXPECT_DOUBLE_EQ(probe.getScaleFromPreScale(otherDpi), factor);
    EXPECT_TRUE(probe.isScaled());
    // Repeating the same DPI returns the same factor, but isScaled drops to false. The flag
    // reports only a change since the previous call, not a difference from the screen.
    EXPECT_DOUBLE_EQ(probe.getScaleFromPreScale(otherDpi), factor);
    EXPECT_FALSE(probe.isScaled());
    EXPECT_DOUBLE_EQ(probe.lastRatio, otherDpi / 96.0);
    EXPECT_DOUBLE_EQ(probe.currentRatio, r0);
}

TEST_F(DpiTest, PreScaleIgnoresDpiThatIsNotAPositiveNumber) {
    const double r0 = ScreenRatio();
    DpiProbe probe;
    // After this call lastRatio is 2.0. ASSERT stops the test early, because the loop below
    // depends on this state.
    ASSERT_DOUBLE_EQ(probe.getScaleFromPreScale(192.0), 2.0 / r0);
    for (const double dpi :
         {0.0, -96.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // A DPI that is not a positive finite number must leave everything untouched: the last
        // factor is returned again, isScaled is false and lastRatio stays at 2.0.
        EXPECT_DOUBLE_EQ(probe.getScaleFromPreScale(dpi), 2.0 / r0) << dpi;
        EXPECT_FALSE(probe.isScaled());
        EXPECT_DOUBLE_EQ(probe.lastRatio, 2.0);
    }
    // The factor is the new ratio over the previous lastRatio, 1.0/2.0 = 0.5, whatever the screen
    // ratio is.
    EXPECT_DOUBLE_EQ(probe.getScaleFromPreScale(96.0), 0.5);
    EXPECT_TRUE(probe.isScaled());
}

TEST_F(DpiTest, ScreenSizes) {
    DpiProbe probe;
    // With no base size set, the result is (-1, -1).
    EXPECT_EQ(probe.autoTranslatedSizeFromDpi(), QSize(-1, -1));

    probe.baseWidth = 101;
    probe.baseHeight = 51;
    const double step = probe.getScaleFromCurrentDpi(ScreenRatio() * 96.0);
    // The base size is multiplied by the screen's step and truncated. At 144 DPI, 101 × 1.5 =
    // 151.5 gives 151, and 51 × 1.5 = 76.5 gives 76.
    EXPECT_EQ(probe.autoTranslatedSizeFromDpi(), QSize(int(101 * step), int(51 * step)));
    // 168 DPI gives step 1.75: 101 × 1.75 = 176.75 becomes 176, and 51 × 1.75 = 89.25 becomes 89.
    EXPECT_EQ(probe.adaptScreenSizeByCurrentDpi(0, 0, 168.0), QSize(176, 89));

    const QSize available = QGuiApplication::primaryScreen()->availableGeometry().size();
    probe.baseWidth = available.width();
    probe.baseHeight = available.height() / 2 + 1;
    // The base is already the full available width and more than half the height, so step 2.0 at
    // 192 DPI overshoots both. The expected result is capped at the available area.
    EXPECT_EQ(probe.adaptScreenSizeByCurrentDpi(7, 9, 192.0), QSize(available.width(), available.height()));

    // Offscreen and on a bare X server nothing takes screen space.
    EXPECT_EQ(probe.getSystemBarHeight(), 0);
}

// Invokes the screen's signal by name with a direct connection, so connected receivers run before
// this returns. ASSERT fails if the name or the qreal argument does not match, and then it only
// leaves this helper.
void EmitDpiChange(double dpi) {
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(
        QMetaObject::invokeMethod(screen, "logicalDotsPerInchChanged", Qt::DirectConnection, Q_ARG(qreal, dpi)));
}

// Registering a second callback replaces the first: the first sees only 144, the second only 192.
// Both receive the user data pointer as their first argument.
TEST_F(DpiTest, CoreHandsScreenChangesToTheLastCallback) {
    YqDpiCore core;
    EXPECT_EQ(core.GetUserData(), nullptr);
    // With no callback registered, the change is dropped. Neither vector below ever records 120.
    EmitDpiChange(120.0); // no callback yet: ignored

    std::vector<std::pair<void *, double>> first;
    std::vector<std::pair<void *, double>> second;
    int owner = 0;
    core.SetUserData(&owner);
    EXPECT_EQ(core.GetUserData(), &owner);
    core.RegisterDPICoreCallBack([&](void *data, double dpi) { first.emplace_back(data, dpi); });
    EmitDpiChange(144.0);
    core.RegisterDPICoreCallBack([&](void *data, double dpi) { second.emplace_back(data, dpi); });
    EmitDpiChange(192.0);

    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].first, &owner);
    EXPECT_EQ(first[0].second, 144.0);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].first, &owner);
    EXPECT_EQ(second[0].second, 192.0);
}

// This program carries no animation resource: the label keeps an invalid movie.
TEST_F(DpiTest, LoadingLabelWithoutTheProgramsAnimation) {
    YqLoadingLabel label;
    ASSERT_NE(label.movie(), nullptr);
    EXPECT_FALSE(label.movie()->isValid());
    label.SetFixedSize(32, 32);
    // SetFixedSize also sets the movie's scaled size, even though the movie is invalid.
    EXPECT_EQ(label.movie()->scaledSize(), QSize(32, 32));
    // Painting must still produce an image without a valid movie.
    EXPECT_FALSE(label.grab().isNull());
}

// The expected sizes after a change to 168 DPI for widgets built at 96 DPI
// (factor 1.75) and at 144 DPI (factor 7/6).
struct RescaleRow {
    const char *family;
    // A factory rather than an instance, so each loop pass builds and destroys a fresh widget.
    std::function<std::unique_ptr<QWidget>()> make;
    QSize at96;
    QSize at144;
};

template <typename T> std::function<std::unique_ptr<QWidget>()> Make() {
    return [] { return std::make_unique<T>(); };
}

// Worked sizes for the rows below: at 96 DPI, 50 × 1.75 = 87.5 and 21 × 1.75 = 36.75 truncate to
// 87 × 36. At 144 DPI, 50 × 7/6 ≈ 58.3 and 21 × 7/6 = 24.5 truncate to 58 × 24. The last four rows
// expect the start size unchanged.
const QSize kStart(50, 21);

const RescaleRow kRescaleRows[] = {
    {"YqButton", Make<YqButton>(), {87, 36}, {58, 24}},
    {"YqCheckBox", Make<YqCheckBox>(), {87, 36}, {58, 24}},
    {"YqCheckButton", Make<YqCheckButton>(), {87, 36}, {58, 24}},
    {"YqHoverShowBtn", Make<YqHoverShowBtn>(), {87, 36}, {58, 24}},
    {"YqTriangleIconBtn", Make<YqTriangleIconBtn>(), {87, 36}, {58, 24}},
    {"YqTextUnderlineBtn", Make<YqTextUnderlineBtn>(), {87, 36}, {58, 24}},
    {"YqWidget", Make<YqWidget>(), {87, 36}, {58, 24}},
    {"YqLineEdit", Make<YqLineEdit>(), {87, 36}, {58, 24}},
    {"YqLabel", Make<YqLabel>(), kStart, kStart},
    {"YqLoadingLabel", Make<YqLoadingLabel>(), kStart, kStart},
    {"YqComboBox", Make<YqComboBox>(), kStart, kStart},
    {"YqIconText", Make<YqIconText>(), kStart, kStart},
};

// Valid only where RescaleTest's SetUp has already skipped every ratio other than 1.0 and 1.5.
double ExpectedColumn(double at96, double at144) {
    const double r0 = ScreenRatio();
    return r0 == 1.0 ? at96 : at144;
}

class RescaleTest : public yqtest::WidgetTest {
protected:
    void SetUp() override {
        const double r0 = ScreenRatio();
        if (r0 != 1.0 && r0 != 1.5) {
            GTEST_SKIP() << "expected sizes are given for 96 and 144 DPI";
        }
    }
};

TEST_F(RescaleTest, WidgetFamilies) {
    for (const RescaleRow &row : kRescaleRows) {
        const std::unique_ptr<QWidget> widget = row.make();
        // setFixedSize sets both the minimum and the maximum. The handler is expected to keep them
        // equal, so size and minimumSize are compared alike.
        widget->setFixedSize(kStart);
        // A family that does not derive from YqDPIBase fails here. ASSERT ends the whole loop at
        // that row.
        auto *dpi = dynamic_cast<YqDPIBase *>(widget.get());
        ASSERT_NE(dpi, nullptr) << row.family;
        dpi->onDotsPerInchChanged(168.0);
        const QSize expected = ScreenRatio() == 1.0 ? row.at96 : row.at144;
        EXPECT_EQ(widget->size(), expected) << row.family;
        EXPECT_EQ(widget->minimumSize(), expected) << row.family;
    }
}

TEST_F(RescaleTest, UnderlineButtonFont) {
    const struct {
        bool pixels;
        int size;
        int at96;
        int at144;
    } cases[] = {{true, 13, 22, 15}, {false, 9, 15, 10}};
    for (const auto &c : cases) {
        YqTextUnderlineBtn button;
        QFont font = button.font();
        // The conditional only chooses which setter runs. Pixel and point sizes take separate
        // paths in the handler.
        c.pixels ? font.setPixelSize(c.size) : font.setPointSize(c.size);
        button.setFont(font);
        button.onDotsPerInchChanged(168.0);
        const int expected = int(ExpectedColumn(c.at96, c.at144));
        EXPECT_EQ(c.pixels ? button.font().pixelSize() : button.font().pointSize(), expected) << c.size;
    }
}

// Margins are rounded, spacing truncated.
template <typename Layout> void CheckLayoutRescale() {
    QWidget host;
    // The layout is installed on host, which owns and deletes it.
    auto *layout = new Layout(&host);
    layout->setContentsMarginsEx(4, 5, 8, 11);
    layout->setSpacingEx(7);
    EXPECT_EQ(layout->contentsMargins(), QMargins(4, 5, 8, 11)); // the Ex setters never scale
    EXPECT_EQ(layout->spacing(), 7);
    layout->onDotsPerInchChanged(168.0);
    const bool at96 = ScreenRatio() == 1.0;
    // Margins 4, 5, 8, 11 × 1.75 = 7, 8.75, 14, 19.25, rounded to 7, 9, 14, 19. At 7/6 they are
    // 4.67, 5.83, 9.33, 12.83, rounded to 5, 6, 9, 13.
    EXPECT_EQ(layout->contentsMargins(), at96 ? QMargins(7, 9, 14, 19) : QMargins(5, 6, 9, 13));
    // Spacing 7 × 1.75 = 12.25 and 7 × 7/6 ≈ 8.17 are truncated to 12 and 8.
    EXPECT_EQ(layout->spacing(), at96 ? 12 : 8);
    // setMarginEx sets all four margins to the value unscaled.
    layout->setMarginEx(3);
    EXPECT_EQ(layout->contentsMargins(), QMargins(3, 3, 3, 3));
}

TEST_F(RescaleTest, BoxLayouts) {
    CheckLayoutRescale<YqHBoxLayout>();
    CheckLayoutRescale<YqVBoxLayout>();
}

TEST_F(RescaleTest, TextEditAndItsCountLabel) {
    YqTextEdit edit;
    edit.setFixedSize(200, 100);
    edit.SetMaxLength(200);
    edit.SetTextCountVisible(true);
    edit.onDotsPerInchChanged(168.0);

    const bool at96 = ScreenRatio() == 1.0;
    const double factor = at96 ? 1.75 : 1.75 / 1.5;
    // 200 × 100 times 1.75 is 350 × 175. Times 7/6 it is 233.3 × 116.7, truncated to 233 × 116.
    EXPECT_EQ(edit.size(), at96 ? QSize(350, 175) : QSize(233, 116));
    EXPECT_EQ(edit.baseDpi, 168.0);

    const auto *label = edit.findChild<YqLabel *>(QStringLiteral("YqTextEdit_TextCountLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("0/200"));
    EXPECT_EQ(label->size(), label->sizeHint());
    // The count label sits at the bottom right, inset by 10 and 4 scaled by the same factor. The
    // double result is truncated like the widget's own int conversion.
    EXPECT_EQ(label->x(), int(edit.width() - (label->width() + 10 * factor)));
    EXPECT_EQ(label->y(), int(edit.height() - (label->height() + 4 * factor)));
}

} // namespace
