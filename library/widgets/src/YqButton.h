#pragma once

#include "YqDPIBase.h"

#include <QPushButton>

// A push button that can be made unclickable: presses then go to its parent
// and the cursor shows that the button does not react.
class YQQKIT_API YqButton : public QPushButton, public YqDPIBase {
    Q_OBJECT

public:
    explicit YqButton(QWidget *parent = nullptr);

    void SetClickable(bool clickable);

    void SetFixedSizeEx(const QSize &size);
    void SetFixedSizeEx(int width, int height);
    void SetFixedWidthEx(int width);
    void SetFixedHeightEx(int height);

    void onDotsPerInchChanged(double dpi) override;

signals:
    void sigButtonResize(const QSize &size);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_bClickable = true;
};
