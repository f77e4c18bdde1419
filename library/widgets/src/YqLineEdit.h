#pragma once

#include "YqDPIBase.h"

#include <QLineEdit>
#include <QPointer>

class QValidator;
class YqButton;

// A line edit with a pair of buttons that mask and unmask a password-style
// text, a digits-only mode and elided text.
class YQQKIT_API YqLineEdit : public QLineEdit, public YqDPIBase {
    Q_OBJECT

public:
    explicit YqLineEdit(QWidget *parent = nullptr);

    void SetHideBtnVisible(bool visible);
    void SetNumberOnly(bool numberOnly);
    // width -1 means the line edit's own width.
    void SetTextAutoElided(const QString &text, int width);

    // Whether the event is a key press that cancels editing (Escape).
    static bool LineEditCanceled(QEvent *event);
    // Whether the event ends editing with a change (Tab, Backtab, Return, Enter, focus out).
    static bool LineEditChanged(QEvent *event);

    void onDotsPerInchChanged(double dpi) override;

signals:
    void sigFocusIn();
    void sigFocusOut();

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private slots:
    void slotHideBtnClicked();

private:
    YqButton *MakeEyeButton(const QString &name);

    YqButton *m_pHideBtn;
    YqButton *m_pDisplayBtn;
    bool m_bShown = false;
    // The digits-only validator this line edit made; a validator set by the
    // program is never deleted here.
    QPointer<QValidator> m_pNumberValidator;
};
