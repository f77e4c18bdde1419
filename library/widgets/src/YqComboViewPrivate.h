#pragma once

#include "YqWidget.h"

#include <vector>

class QVBoxLayout;
class YqComboItemPrivate;

// The list window of a combo box: a frameless tool window holding one button
// per item, as high as its items.
class YQQKIT_API YqComboViewPrivate : public YqWidget {
    Q_OBJECT

public:
    explicit YqComboViewPrivate(QWidget *parent = nullptr);

    // Adds an item named after this window; an empty text adds nothing.
    // Returns the new item or null.
    YqComboItemPrivate *AddItem(const QString &text, bool selected);
    void Clear();
    int Count() const;
    const std::vector<YqComboItemPrivate *> &Items() const;
    int ItemHeight() const;
    void SetItemHeight(int height);

    void onDotsPerInchChanged(double dpi) override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_pLayout;
    std::vector<YqComboItemPrivate *> m_vecItems; // children of this window
    int m_nItemHeight = 32;
    int m_nVerticalMargin = 4;
    int m_nHorizontalMargin = 0;
};
