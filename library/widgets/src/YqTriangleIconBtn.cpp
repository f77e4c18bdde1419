/*
 * A button whose clickable area is the triangle above its top-left to bottom-right diagonal. Mouse
 * tracking lets every move test the cursor against that triangle; sigEnter and sigLeave fire when
 * it crosses the edge, with the cursor switching between pointing hand and arrow, and sigClicked
 * fires only for releases inside it.
 */
#include "YqTriangleIconBtn.h"

#include <QCursor>
#include <QIcon>
#include <QMouseEvent>
#include <QPointF>

#include <algorithm>
#include <array>

namespace {

struct Edge {
    QPointF a;
    QPointF b;
};

// Counts the crossings of the polygon's edges with the horizontal through the
// point, left and right of it; the point is inside when both sides share a set
// bit (for this triangle: one crossing on each side).
bool PolygonContains(const std::array<Edge, 3> &edges, const QPointF &point) {
    const double x = point.x();
    const double y = point.y();
    int left = 0;
    int right = 0;
    for (const Edge &edge : edges) {
        const double xa = edge.a.x();
        const double ya = edge.a.y();
        const double xb = edge.b.x();
        const double yb = edge.b.y();
        // The half-open range counts a shared vertex once and skips horizontal edges, which also
        // avoids dividing by zero below.
        if (!(y > std::min(ya, yb) && y <= std::max(ya, yb))) {
            continue;
        }
        // On a 10 by 10 button the diagonal from (10, 10) to (0, 0) crosses y = 3 at x = 3, so the
        // point (7, 3) lies left of the right edge and right of the diagonal and is inside; (3, 7)
        // has both crossings to its right and is outside.
        const double crossing = xa + (xa - xb) * (y - ya) / (ya - yb);
        if (x > crossing) {
            ++left;
        } else {
            ++right;
        }
    }
    return (left & right) != 0;
}

} // namespace

YqTriangleIconBtn::YqTriangleIconBtn(QWidget *parent) : YqButton(parent) {
    setMouseTracking(true);
}

void YqTriangleIconBtn::SetIcon(const QString &path) {
    setIcon(QIcon(path));
}

bool YqTriangleIconBtn::CursorInTriangle() const {
    const double w = width();
    const double h = height();
    // The three edges run along the top, down the right side and back along the diagonal.
    const std::array<Edge, 3> edges{Edge{{0, 0}, {w, 0}}, Edge{{w, 0}, {w, h}}, Edge{{w, h}, {0, 0}}};
    return PolygonContains(edges, QPointF(mapFromGlobal(QCursor::pos())));
}

void YqTriangleIconBtn::SetInside(bool inside) {
    m_bInside = inside;
    setCursor(inside ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (inside) {
        emit sigEnter();
    } else {
        emit sigLeave();
    }
}

void YqTriangleIconBtn::mouseMoveEvent(QMouseEvent *event) {
    YqButton::mouseMoveEvent(event);
    const bool inside = CursorInTriangle();
    // Signals go out only when the side changes, not on every move.
    if (inside != m_bInside) {
        SetInside(inside);
    }
}

void YqTriangleIconBtn::leaveEvent(QEvent *event) {
    YqButton::leaveEvent(event);
    // Leaving the widget always reports outside and emits sigLeave, even if the cursor was already
    // outside the triangle.
    SetInside(false);
}

void YqTriangleIconBtn::mouseReleaseEvent(QMouseEvent *event) {
    QAbstractButton::mouseReleaseEvent(event);
    // The cursor's position at release decides, so a press outside the triangle still counts if it
    // ends inside.
    if (CursorInTriangle()) {
        emit sigClicked();
    }
}
