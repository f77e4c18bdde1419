/*
 * Base view with a 48-pixel title area at the top. The title label sits on the left, a 16x16 close
 * button on the right, and a 1-pixel split line runs under the row. The close button closes the
 * view, and each close event emits sigAboutToClose(false) after the base handler.
 */
#include "YqCommonTitleView.h"

#include "YqButton.h"
#include "YqLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

YqCommonTitleView::YqCommonTitleView(QWidget *parent)
    : YqWidget(parent), m_pTitleArea(new YqWidget(this)), m_pTitleLabel(new YqLabel(m_pTitleArea)),
      m_pSplitLine(new YqLabel(m_pTitleArea)), m_pCloseBtn(new YqButton(m_pTitleArea)) {
    m_pTitleArea->setFixedHeight(48);
    m_pTitleLabel->setObjectName(QStringLiteral("YqCommonTitleView_TitleLabel"));
    m_pCloseBtn->setObjectName(QStringLiteral("YqCommonTitleView_CloseBtn"));
    m_pCloseBtn->setFixedSize(16, 16);
    connect(m_pCloseBtn, &QPushButton::clicked, this, &QWidget::close);

    auto *row = new QHBoxLayout();
    // 24-pixel margins at both ends of the title row.
    row->setContentsMargins(24, 0, 24, 0);
    row->addWidget(m_pTitleLabel, 0, Qt::AlignCenter);
    row->addStretch();
    row->addWidget(m_pCloseBtn, 0, Qt::AlignCenter);

    m_pSplitLine->setObjectName(QStringLiteral("YqCommonTitleView_SpliteLine"));
    m_pSplitLine->setFixedHeight(1);

    // This column layout belongs to the title area, not to the view; the title area itself is not
    // put into any layout here, so it keeps its default place and width.
    auto *column = new QVBoxLayout(m_pTitleArea);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(row);
    column->addWidget(m_pSplitLine);
}

void YqCommonTitleView::SetTitleText(const QString &text) {
    m_pTitleLabel->setText(text);
}

void YqCommonTitleView::closeEvent(QCloseEvent *event) {
    YqWidget::closeEvent(event);
    emit sigAboutToClose(false);
}
