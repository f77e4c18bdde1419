/*
 * Half-transparent black cover that lays one central widget over its whole area. It announces each
 * show and hide through sigCommonMaskShow. Without a parent it becomes a frameless, translucent
 * window of its own. It deletes itself when closed.
 */
#include "YqCommonMask.h"

#include <QHBoxLayout>
#include <QPainter>

YqCommonMask::YqCommonMask(QWidget *parent) : YqWidget(parent), m_pLayout(new QHBoxLayout(this)) {
    if (parent == nullptr) {
        // Only a mask without a parent gets window flags and translucency; as a child it just
        // paints over its own rectangle inside the parent.
        setWindowFlags(windowFlags() | Qt::SubWindow | Qt::FramelessWindowHint);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    setAttribute(Qt::WA_DeleteOnClose);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
}

void YqCommonMask::SetCentralWidget(YqWidget *widget) {
    if (widget == nullptr) {
        return;
    }
    m_pCentralWidget = widget;
    // The widget keeps its own window flags when reparented. A second call adds another widget to
    // the layout, and only the latest is returned by GetCentralWidget.
    widget->setParent(this, widget->windowFlags());
    m_pLayout->addWidget(widget);
}

YqWidget *YqCommonMask::GetCentralWidget() const {
    return m_pCentralWidget;
}

void YqCommonMask::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    emit sigCommonMaskShow(true);
}

void YqCommonMask::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    emit sigCommonMaskShow(false);
}

void YqCommonMask::paintEvent(QPaintEvent *event) {
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Alpha 128 of 255 gives the half-transparent black.
        painter.setBrush(QColor(0, 0, 0, 128));
        painter.setPen(Qt::transparent);
        // A radius of 0 makes this a plain rectangle fill.
        painter.drawRoundedRect(rect(), 0, 0);
    }
    QWidget::paintEvent(event);
}
