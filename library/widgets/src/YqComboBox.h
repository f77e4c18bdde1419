#pragma once

#include "YqButton.h"

class QHBoxLayout;
class YqComboViewPrivate;
class YqLabel;

// The kit's drop-down list, built from a button: a text label and an arrow
// inside, the list in a separate frameless tool window. Openness, selection
// and the disabled state are published as dynamic properties ("Open",
// "Selected", "disabled"), and every part is named after the combo box.
// Sizes use the ratio at construction; later DPI changes are ignored.
class YQQKIT_API YqComboBox : public YqButton {
    Q_OBJECT

public:
    explicit YqComboBox(QWidget *parent = nullptr);
    ~YqComboBox() override;

    void AddItem(const QString &text, bool selected);
    void Clear();
    int GetItemsSize() const;
    int ItemHeight() const;
    void SetItemHeight(int height);
    void SetCurrentIndex(int index, bool silent);
    void SetText(const QString &text);
    QString Text() const;
    void SetObjName(const QString &name);
    void SetDisabled(bool disabled);

    // Design sizes, multiplied by the ratio at construction.
    void SetFixedWidthEx(int width);
    void SetFixedHeightEx(int height);
    void SetFixedSizeEx(int width, int height);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void onDotsPerInchChanged(double dpi) override;

signals:
    void sigSelectedChanged(int nIndex);

public slots:
    void onItemClicked();
    void onSelectedChange(int nSelected);

protected:
    void showPopup();
    void hidePopup();
    void mousePressEvent(QMouseEvent *event) override;

private:
    void SetOpen(bool open);
    void SetLabelText(const QString &text);

    QHBoxLayout *m_pLayout;
    YqLabel *m_pLabel;
    YqButton *m_pArrow;
    YqComboViewPrivate *m_pView;
    bool m_bOpen = false;
};
