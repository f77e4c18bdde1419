/*
 * Base view with an optional close button that closes the view. On every resize the button is
 * placed, 16x16, near the top-right corner. Each close event emits sigAboutToClose(false) after
 * the base handler.
 */
#include "YqCommonRadiusView.h"

#include "YqButton.h"

YqCommonRadiusView::YqCommonRadiusView(QWidget *parent, bool withCloseButton) : YqWidget(parent) {
    if (withCloseButton) {
        m_pCloseBtn = new YqButton(this);
        m_pCloseBtn->setCursor(Qt::PointingHandCursor);
        m_pCloseBtn->setObjectName(QStringLiteral("YqCommonRadiusView_CloseBtn"));
        connect(m_pCloseBtn, &QPushButton::clicked, this, &QWidget::close);
    }
}

void YqCommonRadiusView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    if (m_pCloseBtn != nullptr) {
        // The left edge sits 40 pixels from the right edge: a 400-wide view puts the button at x
        // 360, y 16.
        m_pCloseBtn->setGeometry(width() - 40, 16, 16, 16);
    }
}

void YqCommonRadiusView::closeEvent(QCloseEvent *event) {
    YqWidget::closeEvent(event);
    emit sigAboutToClose(false);
}
