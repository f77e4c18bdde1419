#pragma once

#include "YqWidget.h"

#include <QMap>
#include <QPointer>

class YqButton;
class YqLabel;

// The title bar of a frameless window: logo, product name and the minimise,
// restore, maximise and close buttons; dragging it moves the window.
class YQQKIT_API YqTitleBar : public YqWidget {
    Q_OBJECT

public:
    enum BtnKey { kMinimizeBtn = 0, kNormalBtn = 1, kMaximizeBtn = 2, kCloseBtn = 3 };

    explicit YqTitleBar(QWidget *window = nullptr, bool hasMinimize = true, bool canMaximize = true,
                        bool movable = true);

    YqButton *GetBtn(int key) const;
    void SetContentMargins(int left, int top, int right, int bottom);
    void SetLogoLabelObjName(const QString &name);
    void SetProductNameLabelObjName(const QString &name);
    void SetLogoSize(const QSize &size);
    void SetLogoVisible(bool visible);
    void SetProductName(const QString &name);

    bool eventFilter(QObject *watched, QEvent *event) override;
    void TranslateText() override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void BuildLayout();
    void ConnectButtons();

    YqLabel *m_pLogoLabel;
    YqLabel *m_pProductNameLabel;
    // Without a window the bar still builds; its buttons and drags do nothing.
    QPointer<QWidget> m_pWindow;
    bool m_bPressed = false;
    bool m_bCanMaximize;
    bool m_bHasMinimize;
    bool m_bMovable;
    QPoint m_dragOffset;
    QMap<int, YqButton *> m_btns;
};
