/*
 * The list window of the combo box: a frameless, translucent tool window whose vertical layout
 * stacks one item button per entry. AddItem names each item, gives it an index, connects it to the
 * parent combo box and resizes the window to fit. Clear schedules every item for deletion. The
 * window starts hidden; the combo box shows it, moves it and sets its width.
 */
#include "YqComboViewPrivate.h"

#include "YqComboBox.h"
#include "YqComboItemPrivate.h"
#include "YqDpiScale.h"

#include <QPainter>
#include <QStyleOption>
#include <QVBoxLayout>

YqComboViewPrivate::YqComboViewPrivate(QWidget *parent) : YqWidget(parent), m_pLayout(new QVBoxLayout(this)) {
    // Tool makes this a top-level window of its own despite its parent, which is why the combo box
    // positions it in global coordinates.
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_StyledBackground);
    const int horizontal = YqDpiScale::Size(m_nHorizontalMargin, currentRatio);
    const int vertical = YqDpiScale::Size(m_nVerticalMargin, currentRatio);
    m_pLayout->setContentsMargins(horizontal, vertical, horizontal, vertical);
    m_pLayout->setSpacing(0);
    hide();
}

YqComboItemPrivate *YqComboViewPrivate::AddItem(const QString &text, bool selected) {
    // An empty text adds nothing and returns null.
    if (text.isEmpty()) {
        return nullptr;
    }
    auto *item = new YqComboItemPrivate(text, this, selected);
    // Names come from the window's current object name, so the combo box's SetObjName has to run
    // before items are added; later renames do not reach existing items.
    item->SetObjName(objectName());
    // The count before the push, so indices run 0, 1, 2 in order of adding.
    item->SetIndex(Count());
    m_pLayout->addWidget(item);
    m_vecItems.push_back(item);

    const double r = currentRatio;
    // Item height x ratio x count plus two margins: height 32, ratio 1.5 and 3 items give 144 + 12
    // = 156.
    setFixedHeight(static_cast<int>(m_nItemHeight * r * Count() + 2 * m_nVerticalMargin * r));

    // Clicks are connected only when the parent is a YqComboBox; under any other parent the item
    // is added unconnected.
    if (auto *combo = qobject_cast<YqComboBox *>(parentWidget())) {
        connect(item, &QAbstractButton::clicked, combo, &YqComboBox::onItemClicked);
    }
    return item;
}

// Items go with deleteLater: Clear may run inside a handler of an item's own click.
void YqComboViewPrivate::Clear() {
    for (YqComboItemPrivate *item : m_vecItems) {
        m_pLayout->removeWidget(item);
        item->hide();
        item->deleteLater();
    }
    // The window height is left as it was; the next AddItem sets it again.
    m_vecItems.clear();
}

int YqComboViewPrivate::Count() const {
    return static_cast<int>(m_vecItems.size());
}

const std::vector<YqComboItemPrivate *> &YqComboViewPrivate::Items() const {
    return m_vecItems;
}

int YqComboViewPrivate::ItemHeight() const {
    return m_nItemHeight;
}

void YqComboViewPrivate::SetItemHeight(int height) {
    // Only changes the window height that later AddItem calls compute.
    m_nItemHeight = height;
}

void YqComboViewPrivate::onDotsPerInchChanged(double) {}

void YqComboViewPrivate::paintEvent(QPaintEvent *event) {
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    // Paints the style sheet background, which a plain QWidget subclass does not draw by itself.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    painter.end();
    QWidget::paintEvent(event);
}
