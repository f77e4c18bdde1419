// Sequences of DPI notices reaching every re-scaling class of the kit: a
// notice repeated (an owner reaching a child twice, two screens signalling)
// counts once, round trips give back the design sizes exactly, and the path
// to a DPI does not matter. Every widget is first brought to 96 DPI the way an
// owner would (a notice of the screen's DPI, then 96), so the same sequences
// hold at 96 and at 144 DPI.

#include "WidgetTestEnv.h"

#include "YqButton.h"
#include "YqChangeLoginBtn.h"
#include "YqCheckBox.h"
#include "YqCheckButton.h"
#include "YqComboBox.h"
#include "YqComboItemPrivate.h"
#include "YqComboViewPrivate.h"
#include "YqCommonMask.h"
#include "YqCommonRadiusView.h"
#include "YqCommonTitleView.h"
#include "YqFloatTip.h"
#include "YqFramelessShadowWindow.h"
#include "YqHBoxLayout.h"
#include "YqHoverShowBtn.h"
#include "YqIconText.h"
#include "YqImageWidget.h"
#include "YqLabel.h"
#include "YqLineEdit.h"
#include "YqLoadingLabel.h"
#include "YqMoveFrame.h"
#include "YqPopConfirmBubble.h"
#include "YqRadiusArrowMenu.h"
#include "YqRadiusButtonTip.h"
#include "YqRadiusTip.h"
#include "YqRoundImage.h"
#include "YqShadowWidget.h"
#include "YqSlider.h"
#include "YqTextEdit.h"
#include "YqTextIconBtn.h"
#include "YqTextUnderlineBtn.h"
#include "YqTitleBar.h"
#include "YqTriangleIconBtn.h"
#include "YqVBoxLayout.h"
#include "YqWidget.h"

#include <QBoxLayout>
#include <QTextStream>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A widget tree and the handler the notices go to (the root itself, or a
// layout on it).
struct Subject {
    std::unique_ptr<QWidget> root;
    YqDPIBase *handler;
};

// The design values of the probe: every family gets them where it has them.
const QSize kSize(100, 21);
constexpr int kSpacing = 5;
constexpr int kMargin = 3;

template <typename T> Subject Sized(std::unique_ptr<T> widget) {
    widget->setFixedSize(kSize);
    YqDPIBase *handler = widget.get();
    return {std::move(widget), handler};
}

template <typename T> std::function<Subject()> Plain() {
    return [] { return Sized(std::make_unique<T>()); };
}

template <typename Layout> std::function<Subject()> BoxLayout() {
    return [] {
        auto host = std::make_unique<QWidget>();
        auto *layout = new Layout(host.get());
        layout->setSpacingEx(kSpacing);
        layout->setContentsMarginsEx(kMargin, kMargin, kMargin, kMargin);
        return Subject{std::move(host), layout};
    };
}

Subject ConfirmBubble() {
    auto bubble =
        std::make_unique<YqPopConfirmBubble>(QStringLiteral("?"), QStringLiteral("no"), QStringLiteral("yes"));
    bubble->findChild<YqLabel *>(QStringLiteral("YqPopConfirmBubble_MsgLabel"))->setFixedSize(kSize);
    bubble->findChild<QBoxLayout *>(QStringLiteral("YqPopConfirmBubble_BtnLayout"))->setSpacing(kSpacing);
    return Sized(std::move(bubble));
}

Subject RadiusTip() {
    auto tip = std::make_unique<YqRadiusTip>();
    tip->SetContentMargins(kMargin, kMargin, kMargin, kMargin);
    tip->layout()->setSpacing(kSpacing);
    return Sized(std::move(tip));
}

Subject Slider() {
    auto slider = std::make_unique<YqSlider>();
    slider->setOrientation(Qt::Horizontal);
    slider->setFixedSize(kSize);
    slider->AddMidFlagControl(20, 10);
    slider->SetNeedTips(true);
    YqDPIBase *handler = slider.get();
    return {std::move(slider), handler};
}

Subject TextIconButton() {
    auto button = std::make_unique<YqTextIconBtn>(nullptr, true, true, kSpacing, 0, true);
    button->SetIconSize(20, 20);
    button->SetContentsMargins(kMargin, kMargin, kMargin, kMargin);
    return Sized(std::move(button));
}

Subject UnderlineButton() {
    auto button = std::make_unique<YqTextUnderlineBtn>();
    QFont font = button->font();
    font.setPixelSize(13);
    button->setFont(font);
    return Sized(std::move(button));
}

Subject TextEdit() {
    auto edit = std::make_unique<YqTextEdit>();
    edit->SetMaxLength(200);
    edit->SetTextCountVisible(true);
    return Sized(std::move(edit));
}

// Every class of the kit that has a DPI handler of its own or inherits one.
const struct {
    const char *family;
    std::function<Subject()> make;
} kFamilies[] = {
    {"YqButton", Plain<YqButton>()},
    {"YqCheckBox", Plain<YqCheckBox>()},
    {"YqCheckButton", Plain<YqCheckButton>()},
    {"YqHoverShowBtn", Plain<YqHoverShowBtn>()},
    {"YqRadiusButtonTip", Plain<YqRadiusButtonTip>()},
    {"YqTriangleIconBtn", Plain<YqTriangleIconBtn>()},
    {"YqWidget", Plain<YqWidget>()},
    {"YqCommonMask", Plain<YqCommonMask>()},
    {"YqCommonRadiusView", Plain<YqCommonRadiusView>()},
    {"YqCommonTitleView", Plain<YqCommonTitleView>()},
    {"YqFloatTip", [] { return Sized(std::make_unique<YqFloatTip>(nullptr, true, true, 2)); }},
    {"YqFramelessShadowWindow", Plain<YqFramelessShadowWindow>()},
    {"YqImageWidget", Plain<YqImageWidget>()},
    {"YqMoveFrame", Plain<YqMoveFrame>()},
    {"YqRadiusArrowBubble", Plain<YqRadiusArrowBubble>()},
    {"YqRadiusArrowMenu",
     [] { return Sized(std::make_unique<YqRadiusArrowMenu>(nullptr, QStringLiteral("item"), 4)); }},
    {"YqRoundImage", Plain<YqRoundImage>()},
    {"YqShadowWidget", Plain<YqShadowWidget>()},
    {"YqTitleBar", Plain<YqTitleBar>()},
    {"YqLineEdit", Plain<YqLineEdit>()},
    {"YqLabel", Plain<YqLabel>()},
    {"YqLoadingLabel", Plain<YqLoadingLabel>()},
    {"YqComboBox", Plain<YqComboBox>()},
    {"YqComboItemPrivate",
     [] { return Sized(std::make_unique<YqComboItemPrivate>(QStringLiteral("item"), nullptr, false)); }},
    {"YqComboViewPrivate", Plain<YqComboViewPrivate>()},
    {"YqIconText", Plain<YqIconText>()},
    {"YqHBoxLayout", BoxLayout<YqHBoxLayout>()},
    {"YqVBoxLayout", BoxLayout<YqVBoxLayout>()},
    {"YqTextEdit", TextEdit},
    {"YqChangeLoginBtn", Plain<YqChangeLoginBtn>()},
    {"YqPopConfirmBubble", ConfirmBubble},
    {"YqRadiusTip", RadiusTip},
    {"YqSlider", Slider},
    {"YqTextIconBtn", TextIconButton},
    {"YqTextUnderlineBtn", UnderlineButton},
};

// Everything a handler may change, over the whole tree: each widget's place,
// size, size limits and font size, each box layout's spacing and margins.
std::string Snapshot(QWidget &root) {
    QString text;
    QTextStream out(&text);
    QList<QWidget *> widgets = root.findChildren<QWidget *>();
    widgets.prepend(&root);
    for (const QWidget *widget : widgets) {
        const QRect g = widget->geometry();
        out << widget->metaObject()->className() << ' ' << g.x() << ',' << g.y() << ' ' << g.width() << 'x'
            << g.height() << " min " << widget->minimumWidth() << 'x' << widget->minimumHeight() << " max "
            << widget->maximumWidth() << 'x' << widget->maximumHeight() << " font " << widget->font().pointSize() << '/'
            << widget->font().pixelSize() << '\n';
    }
    for (const QBoxLayout *layout : root.findChildren<QBoxLayout *>()) {
        const QMargins m = layout->contentsMargins();
        out << layout->metaObject()->className() << " spacing " << layout->spacing() << " margins " << m.left() << ','
            << m.top() << ',' << m.right() << ',' << m.bottom() << '\n';
    }
    out.flush();
    return text.toStdString();
}

// A new subject brought to 96 DPI, then given the notices.
std::string After(const std::function<Subject()> &make, const std::vector<double> &notices) {
    const Subject subject = make();
    subject.handler->onDotsPerInchChanged(yqtest::ScreenRatio() * 96.0);
    subject.handler->onDotsPerInchChanged(96.0);
    for (const double dpi : notices) {
        subject.handler->onDotsPerInchChanged(dpi);
    }
    return Snapshot(*subject.root);
}

class DpiNoticesTest : public yqtest::WidgetTest {};

TEST_F(DpiNoticesTest, EveryFamilyFollowsTheLastDpiWhateverTheWay) {
    const struct {
        const char *name;
        std::vector<double> notices;
        std::vector<double> same;
    } cases[] = {
        {"a repeated notice counts once", {144, 144}, {144}},
        {"three round trips give the design back", {144, 96, 144, 96, 144, 96}, {}},
        {"up in two steps equals up in one", {144, 192}, {192}},
        {"down and up again", {120, 192, 120}, {120}},
    };
    for (const auto &family : kFamilies) {
        for (const auto &c : cases) {
            EXPECT_EQ(After(family.make, c.notices), After(family.make, c.same)) << family.family << ": " << c.name;
        }
    }
}

// The values of the probe that first showed notices compounding.
TEST_F(DpiNoticesTest, ButtonAndLayoutOfTheProbe) {
    QWidget host;
    auto *layout = new YqHBoxLayout(&host);
    layout->setSpacingEx(kSpacing);
    layout->setContentsMarginsEx(kMargin, kMargin, kMargin, kMargin);
    auto *button = new YqButton(&host);
    button->setFixedSize(kSize);
    layout->addWidget(button);
    const double screenDpi = yqtest::ScreenRatio() * 96.0;
    const auto notify = [&](double dpi) {
        button->onDotsPerInchChanged(dpi);
        layout->onDotsPerInchChanged(dpi);
    };
    notify(screenDpi);
    notify(96.0);
    ASSERT_EQ(button->size(), kSize);

    notify(144.0);
    notify(144.0);
    EXPECT_EQ(button->size(), QSize(150, 31));
    EXPECT_EQ(layout->spacing(), 7);
    EXPECT_EQ(layout->contentsMargins(), QMargins(5, 5, 5, 5));

    for (int trip = 0; trip < 3; ++trip) {
        notify(96.0);
        notify(144.0);
    }
    notify(96.0);
    EXPECT_EQ(button->size(), kSize);
    EXPECT_EQ(layout->spacing(), kSpacing);
    EXPECT_EQ(layout->contentsMargins(), QMargins(kMargin, kMargin, kMargin, kMargin));
}

// A size the owner sets after a notice is a size for the DPI applied last:
// the next notices scale it from there.
TEST_F(DpiNoticesTest, ASizeSetByTheOwnerIsTakenForTheDpiAppliedLast) {
    YqButton button;
    button.setFixedSize(kSize);
    button.onDotsPerInchChanged(yqtest::ScreenRatio() * 96.0);
    button.onDotsPerInchChanged(144.0);
    button.setFixedSize(120, 30);
    const struct {
        double dpi;
        QSize size;
    } steps[] = {{144.0, {120, 30}}, {96.0, {80, 20}}, {192.0, {160, 40}}, {144.0, {120, 30}}};
    for (const auto &step : steps) {
        button.onDotsPerInchChanged(step.dpi);
        EXPECT_EQ(button.size(), step.size) << step.dpi;
    }
}

} // namespace
