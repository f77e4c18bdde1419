#pragma once

#include "YqWidget.h"

#include <QPointer>

class QGraphicsDropShadowEffect;

// Holds drop-shadow parameters for another widget, which gets the effect.
class YQQKIT_API YqShadowWidget : public YqWidget {
    Q_OBJECT

public:
    explicit YqShadowWidget(QWidget *parent = nullptr);

    void SetGraphicsEffectObject(QWidget *widget);
    void SetShadowBlurRadius(double radius);
    void SetShadowColor(const QColor &color);
    void SetShadowOffset(double dx, double dy);

private:
    // The widget given the effect owns it from then on and may delete it.
    QPointer<QGraphicsDropShadowEffect> m_pEffect;
};
