#pragma once

#include "YqWidget.h"

#include <QColor>
#include <QPointer>

class QGraphicsDropShadowEffect;
class QMouseEvent;

// A frameless, translucent tool window painted as a rounded rectangle with an
// arrow on one side. It places itself next to its relation widget (the
// parent) and can close itself when the user clicks or moves away.
class YQQKIT_API YqRadiusArrowBubble : public YqWidget {
    Q_OBJECT

public:
    enum _ARROW_DIRECTION { ARROW_TOP = 0, ARROW_BOTTOM = 1, ARROW_LEFT = 2, ARROW_RIGHT = 3 };

    explicit YqRadiusArrowBubble(QWidget *parent = nullptr);

    void SetArrowDirection(_ARROW_DIRECTION direction);
    int GetArrowDirection() const;
    void SetArrowPos(int pos);
    int GetArrowPos() const;
    void SetArrowSize(int width, int height);
    int GetArrowHeight() const;
    void SetRadius(int radius);
    void SetBgColor(const QColor &color);
    // A transparent band kept around the painted shape; the shadow fills it,
    // so the bubble then sits right at its relation widget.
    void SetShadowWidth(int width);
    void SetShadow(int offset, int blur, const QColor &color);
    void SetMoveOutClose(bool close);
    void SetPressOutClose(bool close);
    void SetUseDefaultPos(bool use);
    void SetRelationPt(const QPoint &point);

    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    void sigClicked();
    void sigClosed();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // Where the default placement puts the bubble for its relation widget.
    QPoint DefaultPos() const;
    // Whether the cursor has left both the relation widget and the bubble.
    bool IsMovedOut(const QPoint &cursor) const;
    // Whether the filter sees this press for the first time.
    bool IsNewPress(const QMouseEvent &press);

    int m_nGap = 4;
    int m_nArrowPos = 20;
    int m_nArrowWidth = 15;
    int m_nArrowHeight = 10;
    int m_nRadius = 4;
    int m_nShadowWidth = 0;
    bool m_bMoveOutClose = false;
    bool m_bPressOutClose = true;
    bool m_bUseDefaultPos = true;
    int m_nArrowDirection = ARROW_BOTTOM;
    QColor m_bgColor = Qt::white;
    QPointer<QWidget> m_pRelationWidget;
    QPoint m_relationPt;
    QGraphicsDropShadowEffect *m_pShadowEffect = nullptr;

private:
    struct PressKey {
        ulong time = 0;
        QPoint global;
        Qt::MouseButton button = Qt::NoButton;
    };
    PressKey m_lastPress;
    bool m_bPressOpen = false; // the last press is not yet released
};
