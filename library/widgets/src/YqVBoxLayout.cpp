/*
 * A QVBoxLayout with DPI support: the Ex setters hand their values straight to Qt, and
 * onDotsPerInchChanged rescales the layout only when dpiRecord().Begin accepts the new dpi.
 */
#include "YqVBoxLayout.h"

YqVBoxLayout::YqVBoxLayout() = default;

YqVBoxLayout::YqVBoxLayout(QWidget *parent) : QVBoxLayout(parent) {}

void YqVBoxLayout::setContentsMarginsEx(const QMargins &margins) {
    setContentsMargins(margins);
}

void YqVBoxLayout::setContentsMarginsEx(int left, int top, int right, int bottom) {
    setContentsMargins(left, top, right, bottom);
}

void YqVBoxLayout::setMarginEx(int margin) {
    setMargin(margin);
}

void YqVBoxLayout::setSpacingEx(int spacing) {
    setSpacing(spacing);
}

void YqVBoxLayout::onDotsPerInchChanged(double dpi) {
    if (dpiRecord().Begin(*this, dpi)) {
        dpiRecord().ScaleLayout(this);
    }
}
