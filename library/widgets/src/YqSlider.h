/*
 * Declares the kit's slider, a QSlider that also takes part in the kit's DPI handling through
 * YqDPIBase and can emit sigClicked. Its switches are plain fields with defaults: the wheel starts
 * refused, clicking starts allowed, and scale painting and the value tip start off until their
 * setters change them. The tip and the middle-flag label are held as pointers that start out null,
 * and the tip offset starts at zero on both axes.
 */
#pragma once

#include "YqDPIBase.h"

#include <QSlider>

class YqLabel;
class YqRadiusTip;

// The kit's slider: jumps to the pressed position, can refuse the wheel,
// shows its value in a tip above the handle, marks its middle and paints
// scale ticks.
class YQQKIT_API YqSlider : public QSlider, public YqDPIBase {
    Q_OBJECT

public:
    explicit YqSlider(QWidget *parent = nullptr);

    void SetWheelEnable(bool enable);
    void SetClickEnable(bool enable);
    void SetPaintScale(bool enable, const QString &text);
    void SetNeedTips(bool need);
    void SetTipLabelOffset(int dx, int dy);
    YqRadiusTip *GetTipLabel() const;
    void ShowTipLabel();
    void AddMidFlagControl(int width, int height);
    void SetMidFlagObjectname(const QString &name);
    void SetMidFlagVisible(bool visible);
    void SetProperty(const QString &name, const QString &value);

    void onDotsPerInchChanged(double dpi) override;

signals:
    void sigClicked();

protected:
    void CalcHandlePos();
    void SetTipLabelDefaultStyle();

    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void PaintScale();

    bool m_bWheelEnable = false;
    bool m_bClickEnable = true;
    bool m_bPaintScale = false;
    bool m_bNeedTips = false;
    int m_nTipOffsetX = 0;
    int m_nTipOffsetY = 0;
    QRect m_handleRect;
    QString m_scaleText;
    YqRadiusTip *m_pTip = nullptr;
    YqLabel *m_pMidFlag = nullptr;
};
