#pragma once

#include "YqWidget.h"

class YqButton;

// A view (rounded by its style sheet) with an optional close button in its
// top-right corner.
class YQQKIT_API YqCommonRadiusView : public YqWidget {
    Q_OBJECT

public:
    explicit YqCommonRadiusView(QWidget *parent = nullptr, bool withCloseButton = true);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

    YqButton *m_pCloseBtn = nullptr;
};
