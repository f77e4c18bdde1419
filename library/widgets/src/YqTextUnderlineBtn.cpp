/*
 * Draws a short line centred under a checked button and scales its fixed size and font when the
 * DPI changes. The colour, width and thickness setters only store values; they take effect at the
 * next paint.
 */
#include "YqTextUnderlineBtn.h"

#include <QPainter>

YqTextUnderlineBtn::YqTextUnderlineBtn(QWidget *parent) : YqButton(parent) {
    setCursor(Qt::PointingHandCursor);
}

void YqTextUnderlineBtn::SetUnderlineColor(const QString &name) {
    m_underlineColor = QColor(name);
}

void YqTextUnderlineBtn::SetUnderlineWidth(int width) {
    m_nUnderlineWidth = width;
}

void YqTextUnderlineBtn::SetUnderlineHeight(int height) {
    m_nUnderlineHeight = height;
}

void YqTextUnderlineBtn::onDotsPerInchChanged(double dpi) {
    YqDpiRecord &record = dpiRecord();
    if (!record.Begin(*this, dpi)) {
        return;
    }
    record.ScaleFixedSize(this);
    QFont scaledFont = font();
    // QFont reports -1 for the unit it does not use, so only the unit actually set is scaled.
    if (scaledFont.pointSize() > 0) {
        scaledFont.setPointSize(record.ScaleSize(this, YqDpiRecord::Part::PointSize, scaledFont.pointSize()));
    }
    if (scaledFont.pixelSize() > 0) {
        scaledFont.setPixelSize(record.ScaleSize(this, YqDpiRecord::Part::PixelSize, scaledFont.pixelSize()));
    }
    setFont(scaledFont);
    update();
}

void YqTextUnderlineBtn::paintEvent(QPaintEvent *event) {
    QPushButton::paintEvent(event);
    if (!isChecked()) {
        return;
    }
    QPainter painter(this);
    painter.setPen(QPen(m_underlineColor, m_nUnderlineHeight));
    const int centreX = rect().center().x();
    // With width 32 and thickness 2 on a 100 by 40 button, the centre x is 49 and the line runs
    // from 33 to 65 at y 38.
    const int y = height() - m_nUnderlineHeight;
    const int halfWidth = m_nUnderlineWidth / 2;
    painter.drawLine(centreX - halfWidth, y, centreX + halfWidth, y);
}
