#pragma once

#include "YqWidget.h"

// A frameless window. When a compositing manager draws the desktop it leaves
// the window alone; otherwise the window draws a thin grey frame itself.
class YQQKIT_API YqFramelessShadowWindow : public YqWidget {
    Q_OBJECT

public:
    explicit YqFramelessShadowWindow(QWidget *parent = nullptr);

    // Non-zero once the compositing manager draws the frame.
    int GetComposition() const { return m_nComposition; }

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void InitWinUI();

    int m_nComposition = 0;
};
