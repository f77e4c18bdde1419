/*
 * A QHBoxLayout whose Ex setters forward to the plain Qt setters and whose DPI handler rescales
 * its own spacing and margins.
 */
#include "YqHBoxLayout.h"

YqHBoxLayout::YqHBoxLayout() = default;

YqHBoxLayout::YqHBoxLayout(QWidget *parent) : QHBoxLayout(parent) {}

void YqHBoxLayout::setContentsMarginsEx(const QMargins &margins) {
    setContentsMargins(margins);
}

void YqHBoxLayout::setContentsMarginsEx(int left, int top, int right, int bottom) {
    setContentsMargins(left, top, right, bottom);
}

void YqHBoxLayout::setMarginEx(int margin) {
    setMargin(margin);
}

void YqHBoxLayout::setSpacingEx(int spacing) {
    setSpacing(spacing);
}

void YqHBoxLayout::onDotsPerInchChanged(double dpi) {
    // Begin drops repeated or invalid DPIs, so spacing and margins are rescaled once per distinct
    // DPI.
    if (dpiRecord().Begin(*this, dpi)) {
        dpiRecord().ScaleLayout(this);
    }
}
