#pragma once

#include "YqWidget.h"

class YqLabel;

// A tip window with an optional icon and text that closes and deletes itself
// a while after it is shown.
class YQQKIT_API YqFloatTip : public YqWidget {
    Q_OBJECT

public:
    YqFloatTip(QWidget *parent, bool withIcon, bool withText, int spacing);

    void SetAutoHideTime(int seconds);
    void SetIconSize(int width, int height);
    void SetImageLabelObjectName(const QString &name);
    void SetTextLabelObjectName(const QString &name);
    void SetText(const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    YqLabel *m_pIconLabel = nullptr;
    YqLabel *m_pTextLabel = nullptr;
    int m_nAutoHideTime = 10;
};
