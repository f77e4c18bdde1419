/*
 * A button that owns a YqRadiusTip. It places the tip at its own global top-left minus the stored
 * offsets and shows it on press, and on entering when hover display is on. Leaving always hides
 * it.
 */
#include "YqRadiusButtonTip.h"

#include "YqRadiusTip.h"

YqRadiusButtonTip::YqRadiusButtonTip(bool showOnHover, QWidget *parent)
    : YqButton(parent), m_pTip(new YqRadiusTip(this)), m_bShowOnHover(showOnHover) {
    setMouseTracking(true);
    m_pTip->SetTextLabelObjName(QStringLiteral("YqRadiusTip_Text"));
}

YqRadiusTip *YqRadiusButtonTip::GetTipLabel() const {
    return m_pTip;
}

void YqRadiusButtonTip::SetTipLabelOffset(int dx, int dy) {
    m_nTipOffsetX = dx;
    m_nTipOffsetY = dy;
}

void YqRadiusButtonTip::ShowTipLabel() {
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    // Example: a button at global (300, 400) with offsets (10, 40) puts the tip at (290, 360),
    // keeping the tip's own size.
    m_pTip->setGeometry(origin.x() - m_nTipOffsetX, origin.y() - m_nTipOffsetY, m_pTip->width(), m_pTip->height());
    m_pTip->show();
}

void YqRadiusButtonTip::enterEvent(QEvent *event) {
    QWidget::enterEvent(event);
    if (m_bShowOnHover) {
        ShowTipLabel();
    }
}

void YqRadiusButtonTip::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    m_pTip->hide();
}

void YqRadiusButtonTip::mousePressEvent(QMouseEvent *event) {
    YqButton::mousePressEvent(event);
    ShowTipLabel();
}
