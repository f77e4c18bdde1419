/*
 * One entry in the combo box's list: a button with a text label on the left and a 16-pixel icon
 * label on the right. All three widgets carry the "Selected" dynamic property with the same value,
 * so a style sheet can mark the chosen entry. The list window sets the item's index and object
 * names, and the combo box changes its selection. The item keeps its own copy of the text for
 * Text().
 */
#include "YqComboItemPrivate.h"

#include "YqDpiScale.h"
#include "YqLabel.h"
#include "YqPolish.h"

#include <QHBoxLayout>

namespace {
constexpr int kItemHeight = 32;
constexpr int kSideMargin = 12;
constexpr int kIconSize = 16;
constexpr int kIconGap = 4;
const char kSelected[] = "Selected";
} // namespace

YqComboItemPrivate::YqComboItemPrivate(const QString &text, QWidget *parent, bool selected)
    : YqButton(parent), m_pLayout(new QHBoxLayout(this)), m_pTextLabel(new YqLabel(this)),
      m_pIconLabel(new YqLabel(this)), m_bSelected(selected), m_strText(text) {
    const double r = currentRatio;
    // The initial value is set with plain setProperty; later changes in SetSelected go through
    // YqPolish.
    setProperty(kSelected, selected);
    m_pLayout->setContentsMargins(YqDpiScale::Size(kSideMargin, r), 0, YqDpiScale::Size(kSideMargin, r), 0);
    m_pLayout->setSpacing(0);

    m_pTextLabel->setText(text);
    m_pTextLabel->setToolTip(text);
    m_pTextLabel->setProperty(kSelected, selected);
    m_pIconLabel->setFixedSize(YqDpiScale::Size(QSize(kIconSize, kIconSize), r));
    m_pIconLabel->setProperty(kSelected, selected);

    m_pLayout->addWidget(m_pTextLabel);
    m_pLayout->addStretch();
    m_pLayout->addSpacing(YqDpiScale::Size(kIconGap, r));
    m_pLayout->addWidget(m_pIconLabel);
    // 32 design pixels, scaled only by the ratio at construction.
    setFixedHeight(YqDpiScale::Size(kItemHeight, r));
}

void YqComboItemPrivate::SetSelected(bool selected) {
    m_bSelected = selected;
    // All three widgets get the same value, so style rules keyed on Selected can match the item,
    // its text and its icon alike.
    YqPolish::SetProperty(this, kSelected, selected);
    YqPolish::SetProperty(m_pTextLabel, kSelected, selected);
    YqPolish::SetProperty(m_pIconLabel, kSelected, selected);
}

bool YqComboItemPrivate::IsSelected() const {
    return m_bSelected;
}

int YqComboItemPrivate::Index() const {
    // Stays 0 until the list window calls SetIndex.
    return m_nIndex;
}

void YqComboItemPrivate::SetIndex(int index) {
    m_nIndex = index;
}

QString YqComboItemPrivate::Text() const {
    return m_strText;
}

void YqComboItemPrivate::SetObjName(const QString &viewName) {
    // A view named "Lang_ComboView" gives "Lang_ComboView_Item", "Lang_ComboView_Item_Icon" and
    // "Lang_ComboView_Item_Text"; every item of one view gets the same names.
    const QString name = viewName + QStringLiteral("_Item");
    setObjectName(name);
    m_pIconLabel->setObjectName(name + QStringLiteral("_Icon"));
    m_pTextLabel->setObjectName(name + QStringLiteral("_Text"));
}

// Empty, so items keep their construction sizes after DPI changes.
void YqComboItemPrivate::onDotsPerInchChanged(double) {}
