/*
 * A bubble menu that builds a column layout on its first AddItem and stores each item's user data
 * as a dynamic property. A click closes the menu, then emits sigTriggered with that data.
 * closeEvent emits sigClose after the base class's sigClosed.
 */
#include "YqRadiusArrowMenu.h"

#include "YqButton.h"
#include "YqHandOff.h"

#include <QVBoxLayout>
#include <QVariant>

YqRadiusArrowMenu::YqRadiusArrowMenu(QWidget *parent, const QString &itemObjectName, int margin)
    : YqRadiusArrowBubble(parent), m_nMargin(margin), m_itemObjectName(itemObjectName) {
    // Queued connections of the triggered signal need the string type known.
    yqhandoff::RegisterMetaType<std::string>("std::string");
}

void YqRadiusArrowMenu::AddItem(const QString &text, int height, int userData) {
    // The layout is built only once, on the first item, so its margins use the arrow direction and
    // height set before that call; later changes do not move them.
    if (m_pLayout == nullptr) {
        m_pLayout = new QVBoxLayout(this);
        const int ah = GetArrowHeight();
        if (m_nArrowDirection == ARROW_LEFT || m_nArrowDirection == ARROW_RIGHT) {
            m_pLayout->setContentsMargins(ah, m_nMargin, ah, m_nMargin);
        } else {
            m_pLayout->setContentsMargins(0, ah + m_nMargin, 0, ah + m_nMargin);
        }
        m_pLayout->setSpacing(0);
        // The stretch stays first, so items gather at the bottom of the column.
        m_pLayout->addStretch();
    }
    auto *item = new YqButton(this);
    item->setFixedHeight(height);
    item->setText(text);
    item->setProperty("userData", userData);
    item->setObjectName(m_itemObjectName);
    item->setAttribute(Qt::WA_LayoutUsesWidgetRect);
    m_pLayout->addWidget(item);
    connect(item, &QPushButton::clicked, this, &YqRadiusArrowMenu::OnItemClicked);
}

void YqRadiusArrowMenu::OnItemClicked() {
    const QObject *item = sender();
    // Reading the sender lets one slot serve every item; with no sender the data is 0.
    const int userData = item != nullptr ? item->property("userData").toInt() : 0;
    close();
    emit sigTriggered(userData, std::string(), std::string());
}

void YqRadiusArrowMenu::Show(const QPoint &pos, const QSize &size) {
    show();
    setGeometry(QRect(pos, size));
}

void YqRadiusArrowMenu::closeEvent(QCloseEvent *event) {
    YqRadiusArrowBubble::closeEvent(event);
    emit sigClose();
}
