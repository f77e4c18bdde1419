/*
 * Shows one picture, fitted to the widget's size at the moment it is set and centred when painted,
 * over an optional background colour. A 16 × 16 button placed at the top-right corner appears on
 * hover when enabled. The widget reports enter, leave, release and button clicks through signals,
 * and the selected flag is only stored and returned.
 */
#include "YqImageWidget.h"

#include "YqButton.h"

#include <QPainter>

#include <cmath>

YqImageWidget::YqImageWidget(QWidget *parent) : YqWidget(parent), m_pHoverBtn(new YqButton(this)) {
    m_pHoverBtn->hide();
    m_pHoverBtn->setCursor(Qt::PointingHandCursor);
    connect(m_pHoverBtn, &QPushButton::clicked, this, &YqImageWidget::sigBtnClick);
}

void YqImageWidget::SetImagePath(const QString &path) {
    SetPixmap(QPixmap(path));
}

void YqImageWidget::SetPixmap(const QPixmap &pixmap) {
    const int pw = pixmap.width();
    const int ph = pixmap.height();
    // An empty picture has no width-to-height ratio to fit.
    if (pixmap.isNull() || pw <= 0 || ph <= 0) {
        m_picture = QPixmap();
        return;
    }
    const int w = width();
    const int h = height();
    // Fit: a 200 × 100 picture in a 100 × 100 widget gives a = 200, capped to 100, then b = 50. A
    // 100 × 200 picture gives a = 50 and b = 100.
    int a = static_cast<int>(std::trunc(static_cast<float>(pw) / static_cast<float>(ph) * static_cast<float>(w)));
    if (a > w) {
        a = w;
    }
    int b = static_cast<int>(std::trunc(static_cast<float>(ph) / static_cast<float>(pw) * static_cast<float>(a)));
    if (b > h) {
        b = h;
    }
    // The fit uses the widget's size at this call; a later resize does not refit the picture.
    m_picture = pixmap.scaled(a, b, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void YqImageWidget::SetBgColor(const QString &color) {
    m_bgColor = color;
}

void YqImageWidget::SetBtnHoverVisible(bool visible) {
    m_bBtnHoverVisible = visible;
}

void YqImageWidget::SetBtnObjName(const QString &name) {
    m_pHoverBtn->setObjectName(name);
}

void YqImageWidget::SetSelected(bool selected) {
    m_bSelected = selected;
}

bool YqImageWidget::IsSelected() const {
    return m_bSelected;
}

void YqImageWidget::enterEvent(QEvent *event) {
    QWidget::enterEvent(event);
    if (m_bBtnHoverVisible) {
        m_pHoverBtn->show();
    }
    emit sigHover();
}

void YqImageWidget::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    if (m_bBtnHoverVisible) {
        m_pHoverBtn->hide();
    }
    emit sigLeave();
}

void YqImageWidget::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    // Every release emits sigClicked, whatever button and wherever the cursor ends.
    emit sigClicked();
}

void YqImageWidget::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // The corner button follows the right edge on each resize.
    m_pHoverBtn->setGeometry(width() - 16, 0, 16, 16);
}

void YqImageWidget::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    if (m_picture.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The background is only drawn when a picture exists, and only when a colour string was set.
    if (!m_bgColor.isEmpty()) {
        painter.setPen(Qt::transparent);
        painter.setBrush(QColor(m_bgColor));
        painter.drawRect(rect());
    }
    painter.drawPixmap((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2, m_picture);
}
