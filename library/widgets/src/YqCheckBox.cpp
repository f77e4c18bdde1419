/*
 * Check box that ignores presses and double clicks while it is marked unclickable, so they go to
 * its parent. A DPI change rescales its fixed size through the DPI record.
 */
#include "YqCheckBox.h"

#include <QMouseEvent>

YqCheckBox::YqCheckBox(QWidget *parent) : QCheckBox(parent) {}

void YqCheckBox::SetClickable(bool clickable) {
    m_bClickable = clickable;
}

void YqCheckBox::onDotsPerInchChanged(double dpi) {
    if (dpiRecord().Begin(*this, dpi)) {
        dpiRecord().ScaleFixedSize(this);
        update();
    }
}

void YqCheckBox::mousePressEvent(QMouseEvent *event) {
    if (m_bClickable) {
        QCheckBox::mousePressEvent(event);
    } else {
        event->ignore();
    }
}

void YqCheckBox::mouseDoubleClickEvent(QMouseEvent *event) {
    if (m_bClickable) {
        // Double clicks skip QCheckBox's handlers and go to the plain QWidget handler.
        QWidget::mouseDoubleClickEvent(event);
    } else {
        event->ignore();
    }
}
