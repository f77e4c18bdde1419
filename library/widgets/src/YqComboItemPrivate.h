#pragma once

#include "YqButton.h"

class QHBoxLayout;
class YqLabel;

// One entry of a combo box's list: a button with the text at the left and a
// selection icon at the right, all three carrying the "Selected" property.
class YQQKIT_API YqComboItemPrivate : public YqButton {
    Q_OBJECT

public:
    YqComboItemPrivate(const QString &text, QWidget *parent, bool selected);

    void SetSelected(bool selected);
    bool IsSelected() const;
    int Index() const;
    void SetIndex(int index);
    QString Text() const;
    // Names the item and its labels after the list window's name.
    void SetObjName(const QString &viewName);

    void onDotsPerInchChanged(double dpi) override;

private:
    QHBoxLayout *m_pLayout;
    YqLabel *m_pTextLabel;
    YqLabel *m_pIconLabel;
    bool m_bSelected;
    int m_nIndex = 0;
    QString m_strEmpty;
    QString m_strText;
};
