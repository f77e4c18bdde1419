/*
 * A bubble carrying one label in a horizontal layout with zero spacing; the setters pass straight
 * through to that label or layout.
 */
#include "YqRadiusTip.h"

#include "YqLabel.h"

#include <QHBoxLayout>

YqRadiusTip::YqRadiusTip(QWidget *parent)
    : YqRadiusArrowBubble(parent), m_pTextLabel(new YqLabel(this)), m_pLayout(new QHBoxLayout(this)) {
    m_pTextLabel->setAlignment(Qt::AlignCenter);
    // The design's font; without it installed, fontconfig picks the nearest
    // (the packaged CJK font).
    m_pTextLabel->setFont(QFont(QStringLiteral("Microsoft YaHei"), 14, 400, false));
    m_pLayout->setSpacing(0);
    // The label is centered within its cell, so a label smaller than the bubble stays in the
    // middle.
    m_pLayout->addWidget(m_pTextLabel, 0, Qt::AlignCenter);
}

void YqRadiusTip::SetText(const QString &text) {
    m_pTextLabel->setText(text);
}

void YqRadiusTip::SetTextLabelObjName(const QString &name) {
    m_pTextLabel->setObjectName(name);
}

void YqRadiusTip::SetTextLabelWrapAndAlign(bool wrap, Qt::Alignment alignment) {
    m_pTextLabel->setWordWrap(wrap);
    m_pTextLabel->setAlignment(alignment);
}

void YqRadiusTip::SetTextSize(int width, int height) {
    m_pTextLabel->setFixedSize(width, height);
}

void YqRadiusTip::SetAlignment(Qt::Alignment alignment) {
    m_pLayout->setAlignment(alignment);
}

void YqRadiusTip::SetContentMargins(int left, int top, int right, int bottom) {
    m_pLayout->setContentsMargins(left, top, right, bottom);
}

void YqRadiusTip::ConnectSignals() {}

void YqRadiusTip::TranslateText() {}

void YqRadiusTip::onDotsPerInchChanged(double dpi) {
    // The label hears every call; the layout is scaled only when the bubble's own record accepts
    // the value, so its margins and spacing are not scaled twice.
    m_pTextLabel->onDotsPerInchChanged(dpi);
    if (dpiRecord().Begin(*this, dpi)) {
        dpiRecord().ScaleLayout(m_pLayout);
    }
}
