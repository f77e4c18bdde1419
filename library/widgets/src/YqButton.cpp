/*
 * Implements the kit's base push button. A clickable flag decides whether presses and double
 * clicks reach the button's handlers. While the button is unclickable, the cursor shows a
 * forbidden sign as the pointer moves over it. The fixed-size setters pass straight to Qt, a DPI
 * change rescales the fixed size through the widget's DPI record, and every resize is reported
 * with the new size.
 */
#include "YqButton.h"

#include <QMouseEvent>
#include <QResizeEvent>

YqButton::YqButton(QWidget *parent) : QPushButton(parent) {
    // Lets a style sheet background paint on this QWidget subclass.
    setAttribute(Qt::WA_StyledBackground);
    setAttribute(Qt::WA_LayoutUsesWidgetRect);
}

void YqButton::SetClickable(bool clickable) {
    m_bClickable = clickable;
}

void YqButton::SetFixedSizeEx(const QSize &size) {
    setFixedSize(size);
}

void YqButton::SetFixedSizeEx(int width, int height) {
    setFixedSize(width, height);
}

void YqButton::SetFixedWidthEx(int width) {
    setFixedWidth(width);
}

void YqButton::SetFixedHeightEx(int height) {
    setFixedHeight(height);
}

void YqButton::onDotsPerInchChanged(double dpi) {
    // The fixed size is scaled and the button repainted only when the record's Begin returns true
    // for this DPI.
    if (dpiRecord().Begin(*this, dpi)) {
        dpiRecord().ScaleFixedSize(this);
        update();
    }
}

void YqButton::mousePressEvent(QMouseEvent *event) {
    if (m_bClickable) {
        QAbstractButton::mousePressEvent(event);
    } else {
        // An ignored mouse event goes on to the parent widget, so the parent gets the press
        // instead of the button.
        event->ignore();
    }
}

void YqButton::mouseDoubleClickEvent(QMouseEvent *event) {
    if (m_bClickable) {
        QWidget::mouseDoubleClickEvent(event);
    } else {
        event->ignore();
    }
}

void YqButton::mouseMoveEvent(QMouseEvent *event) {
    if (m_bClickable) {
        unsetCursor();
    } else {
        setCursor(Qt::ForbiddenCursor);
    }
    // The base move handler runs whether or not the button is clickable.
    QAbstractButton::mouseMoveEvent(event);
}

void YqButton::resizeEvent(QResizeEvent *event) {
    emit sigButtonResize(event->size());
}

void YqButton::paintEvent(QPaintEvent *event) {
    QPushButton::paintEvent(event);
}
