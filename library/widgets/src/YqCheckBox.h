#pragma once

#include "YqDPIBase.h"

#include <QCheckBox>

// A check box that can be made unclickable: presses then go to its parent.
class YQQKIT_API YqCheckBox : public QCheckBox, public YqDPIBase {
    Q_OBJECT

public:
    explicit YqCheckBox(QWidget *parent = nullptr);

    void SetClickable(bool clickable);

    void onDotsPerInchChanged(double dpi) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    bool m_bClickable = true;
};
