#pragma once

#include "YqWidget.h"

class YqButton;
class YqLabel;

// A view with a title row: title on the left, close button on the right and
// a split line below.
class YQQKIT_API YqCommonTitleView : public YqWidget {
    Q_OBJECT

public:
    explicit YqCommonTitleView(QWidget *parent = nullptr);

    void SetTitleText(const QString &text);

protected:
    void closeEvent(QCloseEvent *event) override;

    YqWidget *m_pTitleArea;
    YqLabel *m_pTitleLabel;
    YqLabel *m_pSplitLine;
    YqButton *m_pCloseBtn;
};
