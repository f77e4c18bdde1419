/*
 * Creates a drop-shadow effect up front, lets its blur, color and offset be tuned, and attaches it
 * to a given widget. Once the effect is deleted, every setter does nothing.
 */
#include "YqShadowWidget.h"

#include <QGraphicsDropShadowEffect>

YqShadowWidget::YqShadowWidget(QWidget *parent) : YqWidget(parent), m_pEffect(new QGraphicsDropShadowEffect(this)) {
    // Lets style-sheet backgrounds paint on this widget.
    setAttribute(Qt::WA_StyledBackground);
}

void YqShadowWidget::SetGraphicsEffectObject(QWidget *widget) {
    if (widget != nullptr && m_pEffect != nullptr) {
        widget->setGraphicsEffect(m_pEffect);
    }
}

void YqShadowWidget::SetShadowBlurRadius(double radius) {
    if (m_pEffect != nullptr) {
        m_pEffect->setBlurRadius(radius);
    }
}

void YqShadowWidget::SetShadowColor(const QColor &color) {
    if (m_pEffect != nullptr) {
        m_pEffect->setColor(color);
    }
}

void YqShadowWidget::SetShadowOffset(double dx, double dy) {
    if (m_pEffect != nullptr) {
        m_pEffect->setOffset(dx, dy);
    }
}
