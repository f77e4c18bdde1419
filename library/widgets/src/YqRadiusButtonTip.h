#pragma once

#include "YqButton.h"

class YqRadiusTip;

// A button that shows a tip bubble above itself on press, and on hover when
// asked to.
class YQQKIT_API YqRadiusButtonTip : public YqButton {
    Q_OBJECT

public:
    explicit YqRadiusButtonTip(bool showOnHover = false, QWidget *parent = nullptr);

    YqRadiusTip *GetTipLabel() const;
    void SetTipLabelOffset(int dx, int dy);
    void ShowTipLabel();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    YqRadiusTip *m_pTip;
    bool m_bShowOnHover;
    int m_nTipOffsetX = 0;
    int m_nTipOffsetY = 0;
};
