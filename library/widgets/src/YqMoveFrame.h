#pragma once

#include "YqWidget.h"

// A strip that drags its parent widget (not the top-level window).
class YQQKIT_API YqMoveFrame : public YqWidget {
    Q_OBJECT

public:
    explicit YqMoveFrame(QWidget *parent = nullptr);

    void SetCanShowNormalMax(bool can);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool m_bDragging = false;
    bool m_bCanShowNormalMax = false;
    QPoint m_dragOffset;
};
