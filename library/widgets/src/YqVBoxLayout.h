#pragma once

#include "YqDPIBase.h"

#include <QVBoxLayout>

// A QVBoxLayout whose spacing and margins follow DPI changes. The "Ex"
// setters take their values as they are.
class YQQKIT_API YqVBoxLayout : public QVBoxLayout, public YqDPIBase {
    Q_OBJECT

public:
    YqVBoxLayout();
    explicit YqVBoxLayout(QWidget *parent);

    void setContentsMarginsEx(const QMargins &margins);
    void setContentsMarginsEx(int left, int top, int right, int bottom);
    void setMarginEx(int margin);
    void setSpacingEx(int spacing);

    void onDotsPerInchChanged(double dpi) override;
};
