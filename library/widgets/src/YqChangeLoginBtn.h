#pragma once

#include "YqButton.h"

class YqHBoxLayout;
class YqLabel;

// The login view's button that switches the way of logging in: an icon and
// a text, centred.
class YQQKIT_API YqChangeLoginBtn : public YqButton {
    Q_OBJECT

public:
    explicit YqChangeLoginBtn(QWidget *parent = nullptr);

    void SetIcon(const QString &path);
    void SetTxt(const QString &text, int flag);
    int GetFlag() const;

    void onDotsPerInchChanged(double dpi) override;

signals:
    void sigClicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    YqLabel *m_pIconLabel;
    YqLabel *m_pTextLabel;
    YqHBoxLayout *m_pLayout;
    int m_nFlag = 0;
};
