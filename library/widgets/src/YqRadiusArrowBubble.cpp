/*
 * A frameless, translucent tool window drawn as a rounded body plus a triangular arrow on one
 * side, placed beside its relation widget. The setters only store fields, and paintEvent and
 * DefaultPos read them, so set them before showing or repainting. While shown, the bubble filters
 * all application events. A new press outside it closes it, and when enabled, a move that leaves
 * both the bubble and the relation widget also closes it.
 */
#include "YqRadiusArrowBubble.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

YqRadiusArrowBubble::YqRadiusArrowBubble(QWidget *parent) : YqWidget(parent), m_pRelationWidget(parent) {
    setWindowFlags(windowFlags() | Qt::Tool);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Outside the painted path the window stays transparent, so the shadow band and the corners
    // around the arrow show through.
    setAttribute(Qt::WA_TranslucentBackground);
}

void YqRadiusArrowBubble::SetArrowDirection(_ARROW_DIRECTION direction) {
    m_nArrowDirection = direction;
}

int YqRadiusArrowBubble::GetArrowDirection() const {
    return m_nArrowDirection;
}

void YqRadiusArrowBubble::SetArrowPos(int pos) {
    m_nArrowPos = pos;
}

int YqRadiusArrowBubble::GetArrowPos() const {
    return m_nArrowPos;
}

void YqRadiusArrowBubble::SetArrowSize(int width, int height) {
    m_nArrowWidth = width;
    m_nArrowHeight = height;
}

int YqRadiusArrowBubble::GetArrowHeight() const {
    return m_nArrowHeight;
}

void YqRadiusArrowBubble::SetRadius(int radius) {
    m_nRadius = radius;
}

void YqRadiusArrowBubble::SetBgColor(const QColor &color) {
    m_bgColor = color;
}

void YqRadiusArrowBubble::SetShadowWidth(int width) {
    m_nShadowWidth = width;
    // A shadow band already separates the shape from the relation widget, so the gap drops to 0; a
    // width of 0 or less leaves the gap unchanged.
    if (width > 0) {
        m_nGap = 0;
    }
}

void YqRadiusArrowBubble::SetShadow(int offset, int blur, const QColor &color) {
    // setGraphicsEffect gives the widget ownership and deletes any effect it held before.
    m_pShadowEffect = new QGraphicsDropShadowEffect(this);
    m_pShadowEffect->setOffset(offset, offset);
    m_pShadowEffect->setBlurRadius(blur);
    m_pShadowEffect->setColor(color);
    setGraphicsEffect(m_pShadowEffect);
}

void YqRadiusArrowBubble::SetMoveOutClose(bool close) {
    m_bMoveOutClose = close;
}

void YqRadiusArrowBubble::SetPressOutClose(bool close) {
    m_bPressOutClose = close;
}

void YqRadiusArrowBubble::SetUseDefaultPos(bool use) {
    m_bUseDefaultPos = use;
}

void YqRadiusArrowBubble::SetRelationPt(const QPoint &point) {
    m_relationPt = point;
}

QPoint YqRadiusArrowBubble::DefaultPos() const {
    const QPoint p = m_pRelationWidget->mapToGlobal(QPoint(0, 0));
    const int rw = m_pRelationWidget->width();
    const int rh = m_pRelationWidget->height();
    const int s = m_nShadowWidth;
    // Example for ARROW_TOP: relation widget at global (100, 200), size 80x30, no shadow, arrow
    // pos 20, gap 4 gives (120, 234), so the arrow tip at bubble x 20 lands over the widget's
    // centre at 140.
    switch (m_nArrowDirection) {
    case ARROW_TOP:
        return {p.x() + rw / 2 - s - m_nArrowPos, p.y() + rh + m_nGap};
    case ARROW_BOTTOM:
        return {p.x() + rw / 2 - s - m_nArrowPos, p.y() - m_nGap - height()};
    case ARROW_LEFT:
        return {p.x() + rw + m_nGap, p.y() - s - m_nArrowPos};
    case ARROW_RIGHT:
        return {p.x() - m_nGap - width(), p.y() + rh / 2 - s - m_nArrowPos};
    // An unknown direction puts the bubble at the screen origin.
    default:
        return {0, 0};
    }
}

void YqRadiusArrowBubble::showEvent(QShowEvent *event) {
    if (m_pRelationWidget != nullptr && m_bUseDefaultPos) {
        // Placed before the base showEvent, so the bubble appears already in position. Placement
        // uses the current width and height, so set the size before showing.
        move(DefaultPos());
    }
    QWidget::showEvent(event);
    // A press left open from an earlier showing would make this showing's first press look like a
    // repeat.
    m_bPressOpen = false;
    qApp->installEventFilter(this);
}

void YqRadiusArrowBubble::closeEvent(QCloseEvent *event) {
    YqWidget::closeEvent(event);
    emit sigClosed();
    qApp->removeEventFilter(this);
}

bool YqRadiusArrowBubble::IsMovedOut(const QPoint &cursor) const {
    QRect bubbleRect = geometry();
    if (m_pRelationWidget == nullptr) {
        return !bubbleRect.contains(cursor);
    }
    QRect relationRect(m_pRelationWidget->mapToGlobal(QPoint(0, 0)), m_pRelationWidget->size());
    // The side carrying the arrow is widened by the gap, so that crossing the
    // gap between the two keeps the bubble open.
    switch (m_nArrowDirection) {
    case ARROW_TOP:
        relationRect.setHeight(relationRect.height() + m_nGap);
        break;
    case ARROW_BOTTOM:
        bubbleRect.setHeight(bubbleRect.height() + m_nGap);
        break;
    case ARROW_LEFT:
        relationRect.setWidth(relationRect.width() + m_nGap);
        break;
    case ARROW_RIGHT:
        bubbleRect.setWidth(bubbleRect.width() + m_nGap);
        break;
    default:
        break;
    }
    return !relationRect.contains(cursor) && !bubbleRect.contains(cursor);
}

// One press passes the application filter several times: at its window, at
// the widget under the cursor and at each parent it propagates to, each time
// with the press's own time stamp, position and button. Its first sighting
// counts; its release ends it, so a quick second press is a press again.
bool YqRadiusArrowBubble::IsNewPress(const QMouseEvent &press) {
    const PressKey key{press.timestamp(), press.globalPos(), press.button()};
    if (m_bPressOpen && m_lastPress.time == key.time && m_lastPress.global == key.global &&
        m_lastPress.button == key.button) {
        return false;
    }
    m_lastPress = key;
    m_bPressOpen = true;
    return true;
}

bool YqRadiusArrowBubble::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonRelease) {
        // Handled before the press branch, so a release seen at any object ends the press and lets
        // the next one count.
        m_bPressOpen = false;
    }
    if (m_bPressOutClose && event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (IsNewPress(*press)) {
            // sigClicked fires for each new press, whether inside or outside the bubble.
            emit sigClicked();
            if (!geometry().contains(press->globalPos())) {
                close();
            }
        }
    } else if (m_bMoveOutClose && event->type() == QEvent::MouseMove) {
        // QCursor::pos is global, matching the global rectangles IsMovedOut compares.
        if (IsMovedOut(QCursor::pos())) {
            close();
        }
    }
    // Nothing is consumed here; every event continues to its target.
    return YqWidget::eventFilter(watched, event);
}

void YqRadiusArrowBubble::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    const int s = m_nShadowWidth;
    const int p = m_nArrowPos;
    const int halfBase = m_nArrowWidth / 2;
    const int ah = m_nArrowHeight;
    const int w = width();
    const int h = height();
    QRect body;
    QPolygon arrow;
    // Example for ARROW_BOTTOM on a 100x60 widget with no shadow, arrow pos 20 and size 15x10: the
    // body is (0, 0, 100, 50); halfBase is 15 / 2 = 7, so the arrow runs from tip (20, 60) to base
    // points (13, 50) and (27, 50).
    switch (m_nArrowDirection) {
    case ARROW_TOP:
        body = QRect(s, s + ah, w - 2 * s, h - 2 * s - ah);
        arrow << QPoint(s + p, s) << QPoint(s + p - halfBase, s + ah) << QPoint(s + p + halfBase, s + ah);
        break;
    case ARROW_BOTTOM:
        body = QRect(s, s, w - 2 * s, h - 2 * s - ah);
        arrow << QPoint(s + p, h - s) << QPoint(s + p - halfBase, h - s - ah) << QPoint(s + p + halfBase, h - s - ah);
        break;
    case ARROW_LEFT:
        body = QRect(s + ah, s, w - 2 * s - ah, h - 2 * s);
        arrow << QPoint(s, s + p) << QPoint(s + ah, s + p - halfBase) << QPoint(s + ah, s + p + halfBase);
        break;
    case ARROW_RIGHT:
        body = QRect(s, s, w - 2 * s - ah, h - 2 * s);
        arrow << QPoint(w - s, s + p) << QPoint(w - s - ah, s + p - halfBase) << QPoint(w - s - ah, s + p + halfBase);
        break;
    default:
        return;
    }
    QPainterPath path;
    // Winding fill unites the overlapping rectangle and triangle instead of cutting their overlap
    // out.
    path.setFillRule(Qt::WindingFill);
    path.addRoundedRect(body, m_nRadius, m_nRadius);
    path.addPolygon(arrow);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_bgColor);
    painter.drawPath(path);
}
