/*
 * A timer restarted on each enter reports true once the delay passes; every leave cancels it and
 * reports false, even when true was never reported.
 */
#include "YqHoverShowBtn.h"

#include <QTimer>

YqHoverShowBtn::YqHoverShowBtn(QWidget *parent, int delay)
    : YqCheckButton(parent), m_pHoverTimer(new QTimer(this)), m_nHoverDelay(delay) {
    connect(m_pHoverTimer, &QTimer::timeout, this, [this] {
        // The timer is not single-shot, so stopping it here limits it to one report per entry.
        m_pHoverTimer->stop();
        emit sigHoverShow(true);
    });
}

void YqHoverShowBtn::enterEvent(QEvent *event) {
    QWidget::enterEvent(event);
    m_pHoverTimer->start(m_nHoverDelay);
}

void YqHoverShowBtn::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    if (m_pHoverTimer->isActive()) {
        m_pHoverTimer->stop();
    }
    emit sigHoverShow(false);
}
