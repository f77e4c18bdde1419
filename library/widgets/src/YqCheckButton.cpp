/*
 * Checkable button that copies its checked state into the "state" style property after every click
 * and every SetChecked call. Each such update emits sigStateChange.
 */
#include "YqCheckButton.h"

#include "YqPolish.h"

YqCheckButton::YqCheckButton(QWidget *parent) : YqButton(parent) {
    setCheckable(true);
    setChecked(false);
    UpdateState();
    // clicked arrives after the base has toggled the checked state, so UpdateState reads the new
    // value before sigClicked goes out.
    connect(this, &QAbstractButton::clicked, this, [this] {
        UpdateState();
        emit sigClicked();
    });
}

void YqCheckButton::SetChecked(bool checked) {
    setChecked(checked);
    UpdateState();
}

void YqCheckButton::UpdateState() {
    YqPolish::SetProperty(this, "state", isChecked() ? QStringLiteral("checked") : QString());
    update();
    emit sigStateChange();
}
