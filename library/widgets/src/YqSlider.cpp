/*
 * A slider with optional jump-to-click, wheel suppression, painted tick marks, a centered mid-flag
 * label and a value tip that follows the handle. SetNeedTips(true) creates the tip; until then
 * GetTipLabel returns null and the tip never shows. Press and move recompute the handle rectangle
 * from the style before placing the tip.
 */
#include "YqSlider.h"

#include "YqLabel.h"
#include "YqPolish.h"
#include "YqRadiusTip.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>

#include <cmath>

YqSlider::YqSlider(QWidget *parent) : QSlider(parent) {
    // A page step of 0 stops paging from changing the value.
    setPageStep(0);
}

void YqSlider::SetWheelEnable(bool enable) {
    m_bWheelEnable = enable;
}

void YqSlider::SetClickEnable(bool enable) {
    m_bClickEnable = enable;
}

void YqSlider::SetPaintScale(bool enable, const QString &text) {
    m_bPaintScale = enable;
    m_scaleText = text;
}

void YqSlider::SetNeedTips(bool need) {
    m_bNeedTips = need;
    if (!need) {
        return;
    }
    m_pTip = new YqRadiusTip(this);
    // Showing the tip does not take focus from the slider's window.
    m_pTip->setAttribute(Qt::WA_ShowWithoutActivating);
    // Tracking fires mouseMoveEvent without a held button, so hovering over the handle shows the
    // tip.
    setMouseTracking(true);
    SetTipLabelDefaultStyle();
    m_nTipOffsetX = 11;
    m_nTipOffsetY = 44;
}

void YqSlider::SetTipLabelOffset(int dx, int dy) {
    m_nTipOffsetX = dx;
    m_nTipOffsetY = dy;
}

YqRadiusTip *YqSlider::GetTipLabel() const {
    return m_bNeedTips ? m_pTip : nullptr;
}

void YqSlider::SetTipLabelDefaultStyle() {
    if (!m_bNeedTips || m_pTip == nullptr) {
        return;
    }
    m_pTip->SetArrowDirection(YqRadiusArrowBubble::ARROW_BOTTOM);
    m_pTip->SetTextLabelObjName(QStringLiteral("YqSliderRadiusTip_Text"));
    m_pTip->SetUseDefaultPos(false);
    m_pTip->setFixedSize(38, 38);
    // The 38-pixel width puts the arrow at 19, the bubble's horizontal middle.
    m_pTip->SetArrowPos(m_pTip->width() / 2);
    m_pTip->SetArrowSize(24, 10);
    m_pTip->SetBgColor(QColor(QStringLiteral("#303030")));
    m_pTip->SetTextLabelWrapAndAlign(true, Qt::AlignCenter);
    m_pTip->SetContentMargins(0, 0, 0, 8);
}

void YqSlider::ShowTipLabel() {
    if (!m_bNeedTips || m_pTip == nullptr) {
        return;
    }
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    // Example: slider at global (100, 500), handle left at 60 and offsets (11, 44) put the tip at
    // (149, 456).
    m_pTip->setGeometry(origin.x() + m_handleRect.left() - m_nTipOffsetX, origin.y() - m_nTipOffsetY, m_pTip->width(),
                        m_pTip->height());
    m_pTip->SetText(QString::number(value()));
    m_pTip->show();
}

void YqSlider::AddMidFlagControl(int width, int height) {
    if (m_pMidFlag != nullptr) {
        return;
    }
    m_pMidFlag = new YqLabel(this);
    m_pMidFlag->setFixedSize(width, height);
    m_pMidFlag->move((this->width() - width) / 2, 0);
}

void YqSlider::SetMidFlagObjectname(const QString &name) {
    if (m_pMidFlag != nullptr) {
        m_pMidFlag->setObjectName(name);
    }
}

void YqSlider::SetMidFlagVisible(bool visible) {
    if (m_pMidFlag != nullptr) {
        m_pMidFlag->setVisible(visible);
    }
}

void YqSlider::SetProperty(const QString &name, const QString &value) {
    // Repolishing lets style-sheet rules matching the new property value take effect.
    YqPolish::SetProperty(this, name.toUtf8().constData(), value);
    update();
}

void YqSlider::CalcHandlePos() {
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The handle rectangle comes from the style in slider coordinates, so it follows the current
    // value.
    m_handleRect = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void YqSlider::onDotsPerInchChanged(double dpi) {
    if (dpiRecord().Begin(*this, dpi)) {
        dpiRecord().ScaleFixedSize(this);
    }
    // The parts get every notice; their own handlers skip one they applied.
    if (m_pTip != nullptr) {
        m_pTip->onDotsPerInchChanged(dpi);
    }
    if (m_pMidFlag != nullptr) {
        m_pMidFlag->onDotsPerInchChanged(dpi);
        m_pMidFlag->move((width() - m_pMidFlag->width()) / 2, 0);
    }
}

void YqSlider::mousePressEvent(QMouseEvent *event) {
    QSlider::mousePressEvent(event);
    if (!m_bClickEnable) {
        return;
    }
    const bool horizontal = orientation() == Qt::Horizontal;
    const int length = horizontal ? width() : height();
    // Vertical sliders count from the bottom edge, so the top maps to the maximum.
    const int position = horizontal ? event->pos().x() : height() - event->pos().y();
    // A slider without length has no position to jump to (0 / 0).
    if (length > 0) {
        // Example: range 0 to 100, width 200 and a click at x 50 give trunc(0 + 50 / 200 * 100) =
        // 25.
        const double v = std::trunc(minimum() + static_cast<double>(position) / length * (maximum() - minimum()));
        if (static_cast<int>(v) != sliderPosition()) {
            setValue(static_cast<int>(v));
        }
    }
    if (m_bNeedTips) {
        CalcHandlePos();
        ShowTipLabel();
    }
    emit sigClicked();
}

void YqSlider::mouseMoveEvent(QMouseEvent *event) {
    QSlider::mouseMoveEvent(event);
    if (!m_bNeedTips) {
        return;
    }
    CalcHandlePos();
    const int x = event->pos().x();
    // Only the x coordinate is tested; the tip shows over the handle and hides elsewhere.
    if (x >= m_handleRect.left() && x <= m_handleRect.right()) {
        ShowTipLabel();
    } else if (m_pTip != nullptr) {
        m_pTip->hide();
    }
}

void YqSlider::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    if (m_bNeedTips && m_pTip != nullptr) {
        m_pTip->hide();
    }
}

void YqSlider::wheelEvent(QWheelEvent *event) {
    // With the wheel disabled, scrolling leaves the value unchanged.
    if (m_bWheelEnable) {
        QAbstractSlider::wheelEvent(event);
    }
}

void YqSlider::paintEvent(QPaintEvent *event) {
    QSlider::paintEvent(event);
    if (m_bPaintScale) {
        PaintScale();
    }
}

void YqSlider::PaintScale() {
    const int maxValue = maximum();
    // Below 1 there is no tick spacing to divide by.
    if (maxValue < 1) {
        return;
    }
    QPainter painter(this);
    painter.setBrush(QBrush(QColor(QStringLiteral("#686d76")), Qt::SolidPattern));
    painter.setPen(Qt::transparent);
    // Example: width 200 and maximum 10 give a step of 20; the tick at x 200 is pulled back to 196
    // so it stays inside.
    const int step = width() / maxValue;
    for (int i = 0; i <= maxValue; ++i) {
        int x = i * step;
        if (x >= width()) {
            x = width() - 4;
        }
        // The tick at the current value is left out.
        if (i == value()) {
            continue;
        }
        painter.drawRoundedRect(QRectF(x, 3, 4, 10), 3.0, 3.0);
    }
}
