#pragma once

#include "YqDPIBase.h"

#include <QTextEdit>

class YqLabel;

// A text edit with a length limit and a label in its lower-right corner
// showing the count and the limit.
class YQQKIT_API YqTextEdit : public QTextEdit, public YqDPIBase {
    Q_OBJECT

public:
    explicit YqTextEdit(QWidget *parent = nullptr);

    void SetMaxLength(int length);
    void SetTextCountVisible(bool visible);

    void onDotsPerInchChanged(double dpi) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void slotTextChanged();

private:
    void CutExcess(QString text, int excess);
    void PlaceCountLabel(double factor);

    int m_nLimit = -1;
    YqLabel *m_pCountLabel;
};
