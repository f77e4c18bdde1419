#include "YqCheckBox.h"

#include "YqDpiScale.h"

#include <QMouseEvent>

YqCheckBox::YqCheckBox(QWidget *parent) : QCheckBox(parent) {}

void YqCheckBox::SetClickable(bool clickable) {
    m_bClickable = clickable;
}

void YqCheckBox::onDotsPerInchChanged(double dpi) {
    YqDpiScale::ScaleFixedSize(this, getScaleFromPreScale(dpi));
    update();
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
        QWidget::mouseDoubleClickEvent(event);
    } else {
        event->ignore();
    }
}
