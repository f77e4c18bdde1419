#pragma once

#include "YqButton.h"

#include <QColor>

// A button that draws a short line under its centre while it is checked. Its
// user makes it checkable.
class YQQKIT_API YqTextUnderlineBtn : public YqButton {
    Q_OBJECT

public:
    explicit YqTextUnderlineBtn(QWidget *parent = nullptr);

    void SetUnderlineColor(const QString &name);
    void SetUnderlineWidth(int width);
    void SetUnderlineHeight(int height);

    void onDotsPerInchChanged(double dpi) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_underlineColor = Qt::red;
    int m_nUnderlineHeight = 2;
    int m_nUnderlineWidth = 32;
};
