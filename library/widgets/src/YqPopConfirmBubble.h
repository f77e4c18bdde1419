#pragma once

#include "YqRadiusArrowBubble.h"

class YqButton;
class YqLabel;

// A bubble asking to confirm: a message with cancel and confirm buttons. The
// owner closes it on either answer.
class YQQKIT_API YqPopConfirmBubble : public YqRadiusArrowBubble {
    Q_OBJECT

public:
    YqPopConfirmBubble(const QString &message, const QString &cancelText, const QString &confirmText,
                       QWidget *parent = nullptr);

    void onDotsPerInchChanged(double dpi) override;

signals:
    void sigConfirm();
    void sigCancel();

private:
    YqLabel *m_pMsgLabel;
    YqButton *m_pCancelBtn;
    YqButton *m_pConfirmBtn;
};
