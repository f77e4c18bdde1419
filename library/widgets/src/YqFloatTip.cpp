/*
 * Builds a tool window with an optional icon label and text label in a row between two stretches,
 * which keeps them centred. showEvent starts a one-shot timer that closes the window. Because of
 * WA_DeleteOnClose, that close also deletes the widget, so callers must not use a tip once it has
 * closed.
 */
#include "YqFloatTip.h"

#include "YqLabel.h"

#include <QHBoxLayout>
#include <QTimer>

YqFloatTip::YqFloatTip(QWidget *parent, bool withIcon, bool withText, int spacing) : YqWidget(parent) {
    setWindowFlags(windowFlags() | Qt::Tool | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addStretch();
    if (withIcon) {
        m_pIconLabel = new YqLabel(this);
        // 25 × 25 is the icon size until SetIconSize changes it.
        m_pIconLabel->setFixedSize(25, 25);
        layout->addWidget(m_pIconLabel);
    }
    if (withText) {
        m_pTextLabel = new YqLabel(this);
        layout->addWidget(m_pTextLabel);
    }
    layout->addStretch();
}

// Only the next show uses this, since showEvent reads it when starting the timer.
void YqFloatTip::SetAutoHideTime(int seconds) {
    m_nAutoHideTime = seconds;
}

void YqFloatTip::SetIconSize(int width, int height) {
    if (m_pIconLabel != nullptr) {
        m_pIconLabel->setFixedSize(width, height);
    }
}

void YqFloatTip::SetImageLabelObjectName(const QString &name) {
    if (m_pIconLabel != nullptr) {
        m_pIconLabel->setObjectName(name);
    }
}

void YqFloatTip::SetTextLabelObjectName(const QString &name) {
    if (m_pTextLabel != nullptr) {
        m_pTextLabel->setObjectName(name);
    }
}

void YqFloatTip::SetText(const QString &text) {
    if (m_pTextLabel != nullptr) {
        m_pTextLabel->setText(text);
    }
}

void YqFloatTip::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, &QWidget::close);
    // Seconds become milliseconds: the default of 10 gives 10000. Each show adds a new timer, and
    // an earlier pending timer still closes the tip at its own time.
    timer->start(m_nAutoHideTime * 1000);
}
