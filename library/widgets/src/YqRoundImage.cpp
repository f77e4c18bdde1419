/*
 * Renders the source picture once into a circular pixmap with transparent corners, sized to the
 * given diameter. Painting stretches that cached pixmap over the widget's rectangle, and a mouse
 * release emits sigClicked.
 */
#include "YqRoundImage.h"

#include <QPainter>
#include <QPainterPath>

YqRoundImage::YqRoundImage(QWidget *parent) : YqWidget(parent) {}

void YqRoundImage::SetPixMap(const QPixmap &pixmap, int diameter) {
    m_roundPixmap = RoundImage(pixmap, diameter);
    update();
}

QPixmap YqRoundImage::RoundImage(const QPixmap &source, int diameter) {
    // A diameter of 0 or less gives a null pixmap, which paintEvent then skips.
    if (diameter <= 0) {
        return QPixmap();
    }
    QPixmap round(diameter, diameter);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath circle;
    circle.addEllipse(0, 0, diameter, diameter);
    painter.setClipPath(circle, Qt::ReplaceClip);
    if (!source.isNull()) {
        // The target is a diameter-sized square, so a 200x100 source at diameter 50 is scaled to
        // 50x25, then drawn into 50x50.
        painter.drawPixmap(0, 0, diameter, diameter,
                           source.scaled(diameter, diameter, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return round;
}

void YqRoundImage::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    emit sigClicked();
}

void YqRoundImage::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    if (m_roundPixmap.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_roundPixmap);
}
