/*
 * Lets a left-button drag move the parent widget and, when enabled, toggles the parent between
 * maximized and normal on double-click. Press stores the cursor's offset from the parent's
 * position, move places the parent by that offset, and release ends the drag.
 */
#include "YqMoveFrame.h"

#include <QMouseEvent>

YqMoveFrame::YqMoveFrame(QWidget *parent) : YqWidget(parent) {}

void YqMoveFrame::SetCanShowNormalMax(bool can) {
    m_bCanShowNormalMax = can;
}

void YqMoveFrame::mousePressEvent(QMouseEvent *event) {
    QWidget::mousePressEvent(event);
    if (parentWidget() != nullptr && event->button() == Qt::LeftButton) {
        m_bDragging = true;
        // Example: parent at (100, 50) and a press at global (130, 60) store (30, 10); a move to
        // (200, 90) then places the parent at (170, 80).
        m_dragOffset = event->globalPos() - parentWidget()->pos();
    }
}

void YqMoveFrame::mouseMoveEvent(QMouseEvent *event) {
    QWidget::mouseMoveEvent(event);
    if (m_bDragging && parentWidget() != nullptr) {
        parentWidget()->move(event->globalPos() - m_dragOffset);
    }
}

void YqMoveFrame::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    m_bDragging = false;
}

void YqMoveFrame::mouseDoubleClickEvent(QMouseEvent *event) {
    QWidget::mouseDoubleClickEvent(event);
    QWidget *parent = parentWidget();
    if (parent == nullptr || !m_bCanShowNormalMax) {
        return;
    }
    if (parent->windowState() == Qt::WindowNoState) {
        parent->showMaximized();
    } else {
        parent->showNormal();
    }
}
