/*
 * Sets up a frameless dialog whose own window background is see-through. When built with a shadow,
 * it adds a white YqWidget that carries a drop-shadow effect, and subclasses set that widget's
 * geometry. The setters act on the title bar and the shadow effect only when those exist;
 * otherwise they do nothing. DoModal runs the event loop and returns m_nResult, which stays 0
 * unless code sets it before the dialog closes.
 */
#include "YqDialog.h"

#include "YqButton.h"
#include "YqTitleBar.h"
#include "YqWidget.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>

YqDialog::YqDialog(QWidget *parent, bool shadow, int blurRadius)
    : QDialog(parent, Qt::WindowFlags()), m_bShadow(shadow), m_nBlurRadius(blurRadius) {
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // With the window background translucent, only the content widget and the shadow drawn around
    // it appear on screen.
    setAttribute(Qt::WA_TranslucentBackground);
    if (m_bShadow) {
        m_pEffect = new QGraphicsDropShadowEffect(this);
        m_pEffect->setBlurRadius(m_nBlurRadius);
        m_pContent = new YqWidget(this);
        m_pContent->setStyleSheet(QStringLiteral("background: #ffffff;"));
        m_pContent->setGraphicsEffect(m_pEffect);
    }
}

int YqDialog::DoModal() {
    exec();
    return m_nResult;
}

void YqDialog::SetCloseBtnVisible(bool visible) {
    if (m_pTitleBar == nullptr) {
        return;
    }
    if (YqButton *close = m_pTitleBar->GetBtn(YqTitleBar::kCloseBtn)) {
        close->setVisible(visible);
    }
}

void YqDialog::SetTitle(const QString &title) {
    // An empty title leaves the current one in place.
    if (!title.isEmpty() && m_pTitleBar != nullptr) {
        m_pTitleBar->SetProductName(title);
    }
}

void YqDialog::SetTitleBarLogoVisible(bool visible) {
    if (m_pTitleBar != nullptr) {
        m_pTitleBar->SetLogoVisible(visible);
    }
}

void YqDialog::SetRadiusEnabled(bool enabled, int radius) {
    m_bRadiusEnabled = enabled;
    m_nRadius = radius;
}

void YqDialog::SetShadowColor(const QColor &color) {
    // A dialog built without a shadow has no effect, so this and SetShadowOffset do nothing there.
    if (m_bShadow && m_pEffect != nullptr) {
        m_pEffect->setColor(color);
    }
}

void YqDialog::SetShadowOffset(double dx, double dy) {
    if (m_bShadow && m_pEffect != nullptr) {
        m_pEffect->setOffset(dx, dy);
    }
}

void YqDialog::TranslateText() {}

void YqDialog::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    // TranslateText does nothing here; an override re-sets its texts on every language change.
    if (event->type() == QEvent::LanguageChange) {
        TranslateText();
    }
}

void YqDialog::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The dialog's own buttons decide when it closes.
        event->ignore();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void YqDialog::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
}

void YqDialog::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
}
