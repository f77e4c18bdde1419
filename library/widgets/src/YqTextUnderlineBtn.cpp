#include "YqTextUnderlineBtn.h"

#include "YqDpiScale.h"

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
    const double factor = getScaleFromPreScale(dpi);
    YqDpiScale::ScaleFixedSize(this, factor);
    QFont scaledFont = font();
    if (scaledFont.pointSize() > 0) {
        scaledFont.setPointSize(YqDpiScale::Size(scaledFont.pointSize(), factor));
    }
    if (scaledFont.pixelSize() > 0) {
        scaledFont.setPixelSize(YqDpiScale::Size(scaledFont.pixelSize(), factor));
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
    const int y = height() - m_nUnderlineHeight;
    const int halfWidth = m_nUnderlineWidth / 2;
    painter.drawLine(centreX - halfWidth, y, centreX + halfWidth, y);
}
