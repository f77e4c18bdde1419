/*
 * A QWidget base that paints its style-sheet background, rescales its fixed size on DPI changes
 * and calls TranslateText on each language change. Through ShowModal it can block in its own event
 * loop until closeEvent ends that loop.
 */
#include "YqWidget.h"

#include <QEvent>
#include <QEventLoop>

YqWidget::YqWidget(QWidget *parent) : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground);
}

void YqWidget::SetFixedSizeEx(const QSize &size) {
    setFixedSize(size);
}

void YqWidget::SetFixedSizeEx(int width, int height) {
    setFixedSize(width, height);
}

void YqWidget::SetFixedWidthEx(int width) {
    setFixedWidth(width);
}

void YqWidget::SetFixedHeightEx(int height) {
    setFixedHeight(height);
}

int YqWidget::ShowModal() {
    setWindowModality(Qt::ApplicationModal);
    show();
    // The loop is a child of the widget, made once and reused by later ShowModal calls.
    if (m_pModalLoop == nullptr) {
        m_pModalLoop = new QEventLoop(this);
    }
    if (!m_pModalLoop->isRunning()) {
        m_pModalLoop->exec();
    }
    return 0;
}

void YqWidget::TranslateText() {}

void YqWidget::onDotsPerInchChanged(double dpi) {
    if (dpiRecord().Begin(*this, dpi)) {
        dpiRecord().ScaleFixedSize(this);
    }
}

void YqWidget::closeEvent(QCloseEvent *event) {
    QWidget::closeEvent(event);
    // Ending the loop here is what lets the exec in ShowModal return.
    if (m_pModalLoop != nullptr && m_pModalLoop->isRunning()) {
        m_pModalLoop->exit(0);
    }
}

void YqWidget::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        TranslateText();
    }
}
