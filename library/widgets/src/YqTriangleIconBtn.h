#pragma once

#include "YqButton.h"

// A button whose active area is the triangle above its diagonal from the
// top-left to the bottom-right corner.
class YQQKIT_API YqTriangleIconBtn : public YqButton {
    Q_OBJECT

public:
    explicit YqTriangleIconBtn(QWidget *parent = nullptr);

    void SetIcon(const QString &path);

signals:
    void sigClicked();
    void sigEnter();
    void sigLeave();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool CursorInTriangle() const;
    void SetInside(bool inside);

    bool m_bInside = false;
};
