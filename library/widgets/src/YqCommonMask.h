#pragma once

#include "YqWidget.h"

#include <QPointer>

class QHBoxLayout;

// A half-transparent black cover that hosts one central widget; it deletes
// itself when closed.
class YQQKIT_API YqCommonMask : public YqWidget {
    Q_OBJECT

public:
    explicit YqCommonMask(QWidget *parent = nullptr);

    void SetCentralWidget(YqWidget *widget);
    YqWidget *GetCentralWidget() const;

signals:
    void sigCommonMaskShow(bool shown);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<YqWidget> m_pCentralWidget;
    QHBoxLayout *m_pLayout;
};
