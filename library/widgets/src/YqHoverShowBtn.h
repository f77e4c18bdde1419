#pragma once

#include "YqCheckButton.h"

class QTimer;

// A toggle button that reports a hover once the cursor stayed on it for the
// delay (true) and every leave (false).
class YQQKIT_API YqHoverShowBtn : public YqCheckButton {
    Q_OBJECT

public:
    explicit YqHoverShowBtn(QWidget *parent = nullptr, int delay = 100);

signals:
    void sigHoverShow(bool show);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QTimer *m_pHoverTimer; // child of the button
    int m_nHoverDelay;
};
