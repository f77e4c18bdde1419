#pragma once

#include "YqButton.h"

// A toggle button that mirrors its checked state into the style property
// "state" ("checked" or empty).
class YQQKIT_API YqCheckButton : public YqButton {
    Q_OBJECT

public:
    explicit YqCheckButton(QWidget *parent = nullptr);

    void SetChecked(bool checked);

signals:
    void sigClicked();
    void sigStateChange();

private:
    void UpdateState();
};
