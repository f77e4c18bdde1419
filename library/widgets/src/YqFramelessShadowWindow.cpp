#include "YqFramelessShadowWindow.h"

#include "YqCompositionProbe.h"

#include <QEvent>
#include <QPainter>

YqFramelessShadowWindow::YqFramelessShadowWindow(QWidget *parent) : YqWidget(parent) {
    setWindowFlags(windowFlags() | Qt::Dialog | Qt::FramelessWindowHint);
    installEventFilter(this);
}

bool YqFramelessShadowWindow::eventFilter(QObject *watched, QEvent *event) {
    if (watched == this && event->type() == QEvent::Paint) {
        InitWinUI();
    }
    return YqWidget::eventFilter(watched, event);
}

// Composition can start or stop while the window lives, so every paint asks
// again. Frame rendering policy and frame extension have no X counterpart.
void YqFramelessShadowWindow::InitWinUI() {
    m_nComposition = YqCompositionProbe::IsCompositionEnabled();
}

void YqFramelessShadowWindow::paintEvent(QPaintEvent *event) {
    if (m_nComposition == 0) {
        QPainter painter(this);
        // Alpha 1 is the frame's colour as designed: barely visible.
        painter.setPen(QPen(QColor(215, 215, 215, 1), 0));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    YqWidget::paintEvent(event);
}
