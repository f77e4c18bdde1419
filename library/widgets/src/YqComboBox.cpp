/*
 * Implements the kit's drop-down list on top of YqButton. A press on the button opens or closes a
 * separate list window. Item clicks, SetCurrentIndex and onSelectedChange update the items'
 * selection and the shown text, and emit sigSelectedChanged. An event filter on the whole
 * application closes the list after a press outside the button or a close event, and keeps the
 * list below the button and as wide as it. The label's tooltip doubles as the stored text.
 */
#include "YqComboBox.h"

#include "YqComboItemPrivate.h"
#include "YqComboViewPrivate.h"
#include "YqDpiScale.h"
#include "YqLabel.h"
#include "YqPolish.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace {
// Design pixels for 96 DPI; kPopupGap is used unscaled in eventFilter.
constexpr int kSideMargin = 12;
constexpr int kArrowSize = 12;
constexpr int kArrowGap = 4;
constexpr int kPopupGap = 4;
const char kOpen[] = "Open";
const char kDisabled[] = "disabled";
// Close events from an object with this name, the name Qt gives its tooltip label, leave the list
// open.
const char kToolTipName[] = "qtooltip_label";
} // namespace

YqComboBox::YqComboBox(QWidget *parent)
    : YqButton(parent), m_pLayout(new QHBoxLayout()), m_pLabel(new YqLabel(this)), m_pArrow(new YqButton(this)),
      m_pView(new YqComboViewPrivate(this)) {
    // The ratio at construction; onDotsPerInchChanged is empty, so these sizes never change
    // afterwards.
    const double r = currentRatio;
    m_pLayout->setContentsMargins(YqDpiScale::Size(kSideMargin, r), 0, YqDpiScale::Size(kSideMargin, r), 0);
    m_pLayout->setSpacing(0);
    setLayout(m_pLayout);

    m_pArrow->setFixedSize(YqDpiScale::Size(QSize(kArrowSize, kArrowSize), r));
    // A press on the arrow passes through to the combo box beneath and toggles the list.
    m_pArrow->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_pLayout->addWidget(m_pLabel);
    m_pLayout->addStretch();
    m_pLayout->addSpacing(YqDpiScale::Size(kArrowGap, r));
    m_pLayout->addWidget(m_pArrow);

    // Sees the events of every object in the application; the destructor removes the filter again.
    qApp->installEventFilter(this);
}

YqComboBox::~YqComboBox() {
    qApp->removeEventFilter(this);
}

void YqComboBox::AddItem(const QString &text, bool selected) {
    m_pView->AddItem(text, selected);
}

void YqComboBox::Clear() {
    m_pView->Clear();
}

int YqComboBox::GetItemsSize() const {
    return m_pView->Count();
}

int YqComboBox::ItemHeight() const {
    return m_pView->ItemHeight();
}

void YqComboBox::SetItemHeight(int height) {
    m_pView->SetItemHeight(height);
}

void YqComboBox::SetCurrentIndex(int index, bool silent) {
    const auto &items = m_pView->Items();
    // An index out of range changes nothing and emits nothing.
    if (index < 0 || index >= static_cast<int>(items.size())) {
        return;
    }
    for (YqComboItemPrivate *item : items) {
        item->SetSelected(false);
    }
    items[index]->SetSelected(true);
    SetLabelText(items[index]->Text());
    // With silent set, the selection and the text change but no signal is emitted.
    if (!silent) {
        emit sigSelectedChanged(index);
    }
}

void YqComboBox::SetText(const QString &text) {
    SetLabelText(text);
}

QString YqComboBox::Text() const {
    // SetLabelText stores the full text in the tooltip, so it serves as the value; SetText changes
    // it without touching the selection.
    return m_pLabel->toolTip();
}

void YqComboBox::SetLabelText(const QString &text) {
    m_pLabel->setText(text);
    m_pLabel->setToolTip(text);
}

void YqComboBox::SetObjName(const QString &name) {
    setObjectName(name);
    m_pLabel->setObjectName(name + QStringLiteral("_ComboText"));
    m_pArrow->setObjectName(name + QStringLiteral("_ComboArrow"));
    m_pView->setObjectName(name + QStringLiteral("_ComboView"));
    // Sets the Open properties to false, so selectors for the closed state match before the list
    // is first opened.
    setProperty(kOpen, false);
    m_pArrow->setProperty(kOpen, false);
}

void YqComboBox::SetDisabled(bool disabled) {
    setDisabled(disabled);
    YqPolish::SetProperty(this, kDisabled, disabled);
    setCursor(disabled ? Qt::ForbiddenCursor : Qt::ArrowCursor);
    // The label, the arrow and the list window each get the property too, so each can be styled as
    // disabled.
    for (QWidget *part :
         {static_cast<QWidget *>(m_pLabel), static_cast<QWidget *>(m_pArrow), static_cast<QWidget *>(m_pView)}) {
        part->setDisabled(disabled);
        YqPolish::SetProperty(part, kDisabled, disabled);
    }
}

void YqComboBox::SetFixedWidthEx(int width) {
    setFixedWidth(YqDpiScale::Size(width, currentRatio));
}

void YqComboBox::SetFixedHeightEx(int height) {
    setFixedHeight(YqDpiScale::Size(height, currentRatio));
}

void YqComboBox::SetFixedSizeEx(int width, int height) {
    setFixedSize(YqDpiScale::Size(QSize(width, height), currentRatio));
}

void YqComboBox::SetOpen(bool open) {
    // m_bOpen is the only record of whether the list is open; mousePressEvent reads it to decide
    // which way to toggle.
    m_bOpen = open;
    m_pView->setVisible(open);
    YqPolish::SetProperty(this, kOpen, open);
    YqPolish::SetProperty(m_pArrow, kOpen, open);
}

void YqComboBox::showPopup() {
    SetOpen(true);
}

void YqComboBox::hidePopup() {
    SetOpen(false);
}

// Every press toggles the list, whichever mouse button it is. The base press handler is never
// called.
void YqComboBox::mousePressEvent(QMouseEvent *) {
    if (m_bOpen) {
        hidePopup();
    } else {
        showPopup();
    }
}

void YqComboBox::onItemClicked() {
    // sender() is the item whose clicked signal the list window connected here; a direct call has
    // no sender and returns early.
    const auto *clicked = qobject_cast<YqComboItemPrivate *>(sender());
    if (clicked == nullptr) {
        return;
    }
    for (YqComboItemPrivate *item : m_pView->Items()) {
        // Items are compared by the index each got from the item count when it was added, so only
        // the clicked one ends up selected.
        item->SetSelected(item->Index() == clicked->Index());
    }
    SetLabelText(clicked->Text());
    emit sigSelectedChanged(clicked->Index());
}

void YqComboBox::onSelectedChange(int nSelected) {
    // Only -1 is dropped. Any other value out of range still clears the text and is emitted: with
    // 3 items, 5 shows an empty text and emits 5.
    if (nSelected == -1) {
        return;
    }
    const auto &items = m_pView->Items();
    const bool known = nSelected >= 0 && nSelected < static_cast<int>(items.size());
    SetLabelText(known ? items[nSelected]->Text() : QString());
    emit sigSelectedChanged(nSelected);
}

bool YqComboBox::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The cursor position, not the event's, decides whether the press is outside the button's
        // rectangle.
        if (isEnabled() && isVisible() && !rect().contains(mapFromGlobal(QCursor::pos()))) {
            hidePopup();
        }
        break;
    case QEvent::Move:
        // A move of any object puts the list 4 pixels below the button's bottom-left corner on
        // screen: a 32-high button at global (100, 200) places it at (100, 236).
        m_pView->move(mapToGlobal(QPoint(0, height() + kPopupGap)));
        break;
    case QEvent::Resize:
        // A resize of any object sets the list's width to the button's current width.
        m_pView->setFixedWidth(width());
        break;
    case QEvent::Close:
        // A close of any object other than a tooltip label hides an open list.
        if (watched->objectName() != QLatin1String(kToolTipName) && m_bOpen) {
            hidePopup();
        }
        break;
    default:
        break;
    }
    // Never consumes the event itself; the base filter's result is returned.
    return YqButton::eventFilter(watched, event);
}

void YqComboBox::onDotsPerInchChanged(double) {}
