/*
 * Builds a title bar with a logo, a product name and up to four window buttons, and wires it to
 * the window passed in. The constructor creates the buttons keyed by BtnKey, then BuildLayout
 * places them and ConnectButtons wires their clicks to the window; that order is needed because
 * both read m_btns. An event filter on the window swaps the restore and maximise buttons when its
 * state changes, and presses, drags and double-clicks on the bar move, maximise or restore the
 * window.
 */
#include "YqTitleBar.h"

#include "YqButton.h"
#include "YqLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace {

// Indexed by BtnKey, so the order here must match the enum's values 0 to 3.
const char *const kBtnNames[] = {"YqTitleBar_MinimizeBtn", "YqTitleBar_NormalBtn", "YqTitleBar_MaximizeBtn",
                                 "YqTitleBar_CloseBtn"};

} // namespace

YqTitleBar::YqTitleBar(QWidget *window, bool hasMinimize, bool canMaximize, bool movable)
    : YqWidget(window), m_pLogoLabel(new YqLabel(this)), m_pProductNameLabel(new YqLabel(this)), m_pWindow(window),
      m_bCanMaximize(canMaximize), m_bHasMinimize(hasMinimize), m_bMovable(movable) {
    m_pLogoLabel->setFixedSize(32, 32);
    m_pProductNameLabel->setAlignment(Qt::AlignCenter);
    m_pProductNameLabel->setFixedHeight(20);
    // Without a minimise button that key has no entry and GetBtn returns null for it; without
    // maximising, restore and maximise exist but are disabled.
    for (int key = kMinimizeBtn; key <= kCloseBtn; ++key) {
        if (key == kMinimizeBtn && !m_bHasMinimize) {
            continue;
        }
        auto *btn = new YqButton(this);
        btn->setFixedSize(45, 24);
        btn->setObjectName(QString::fromLatin1(kBtnNames[key]));
        if (key == kNormalBtn || key == kMaximizeBtn) {
            btn->setEnabled(m_bCanMaximize);
        }
        m_btns.insert(key, btn);
    }
    BuildLayout();
    ConnectButtons();
    if (m_pWindow != nullptr) {
        m_pWindow->installEventFilter(this);
    }
}

void YqTitleBar::BuildLayout() {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pLogoLabel, 0, Qt::AlignCenter);
    layout->addSpacing(4);
    layout->addWidget(m_pProductNameLabel, 0, Qt::AlignCenter);
    layout->addStretch();
    // QMap iterates in key order, so the buttons appear as minimise, restore, maximise, close.
    for (YqButton *btn : qAsConst(m_btns)) {
        layout->addWidget(btn);
    }
    // The window starts in its normal state, so only maximise shows; eventFilter swaps the pair
    // later.
    m_btns.value(kNormalBtn)->hide();
}

void YqTitleBar::ConnectButtons() {
    // Makes a slot that calls the given QWidget member on the window; the QPointer turns null if
    // the window is destroyed, and then the click does nothing.
    const auto onWindow = [this](void (QWidget::*action)()) {
        return [this, action] {
            if (m_pWindow != nullptr) {
                (m_pWindow.data()->*action)();
            }
        };
    };
    if (YqButton *btn = GetBtn(kMinimizeBtn)) {
        connect(btn, &QPushButton::clicked, this, onWindow(&QWidget::showMinimized));
    }
    // These three keys are always created, so their buttons are connected without a null check.
    connect(GetBtn(kNormalBtn), &QPushButton::clicked, this, onWindow(&QWidget::showNormal));
    connect(GetBtn(kMaximizeBtn), &QPushButton::clicked, this, onWindow(&QWidget::showMaximized));
    connect(GetBtn(kCloseBtn), &QPushButton::clicked, this, [this] {
        if (m_pWindow != nullptr) {
            m_pWindow->close();
        }
    });
}

YqButton *YqTitleBar::GetBtn(int key) const {
    return m_btns.value(key, nullptr);
}

void YqTitleBar::SetContentMargins(int left, int top, int right, int bottom) {
    layout()->setContentsMargins(left, top, right, bottom);
}

void YqTitleBar::SetLogoLabelObjName(const QString &name) {
    m_pLogoLabel->setObjectName(name);
}

void YqTitleBar::SetProductNameLabelObjName(const QString &name) {
    m_pProductNameLabel->setObjectName(name);
}

void YqTitleBar::SetLogoSize(const QSize &size) {
    m_pLogoLabel->setFixedSize(size);
}

void YqTitleBar::SetLogoVisible(bool visible) {
    m_pLogoLabel->setVisible(visible);
}

void YqTitleBar::SetProductName(const QString &name) {
    m_pProductNameLabel->setText(name);
}

bool YqTitleBar::eventFilter(QObject *watched, QEvent *event) {
    // Only the plain normal and maximised states swap the buttons; minimised, full-screen and
    // combined states leave them as they are.
    if (watched == m_pWindow && event->type() == QEvent::WindowStateChange && m_bCanMaximize) {
        const Qt::WindowStates state = m_pWindow->windowState();
        if (state == Qt::WindowNoState) {
            GetBtn(kNormalBtn)->hide();
            GetBtn(kMaximizeBtn)->show();
        } else if (state == Qt::WindowMaximized) {
            GetBtn(kNormalBtn)->show();
            GetBtn(kMaximizeBtn)->hide();
        }
    }
    // The event is passed on, never consumed, so the window still handles its own state change.
    return YqWidget::eventFilter(watched, event);
}

void YqTitleBar::TranslateText() {}

void YqTitleBar::mousePressEvent(QMouseEvent *event) {
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && m_pWindow != nullptr) {
        m_bPressed = true;
        // The offset from the window's corner to the press point; pressing at (130, 60) on a
        // window at (100, 50) gives (30, 10), and a later move to (200, 80) puts the window at
        // (170, 70).
        m_dragOffset = event->globalPos() - m_pWindow->pos();
    }
}

void YqTitleBar::mouseMoveEvent(QMouseEvent *event) {
    QWidget::mouseMoveEvent(event);
    // The press is recorded even when the bar is not movable; this check is what keeps the window
    // still.
    if (m_bPressed && m_bMovable && m_pWindow != nullptr) {
        m_pWindow->move(event->globalPos() - m_dragOffset);
    }
}

void YqTitleBar::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    m_bPressed = false;
}

void YqTitleBar::mouseDoubleClickEvent(QMouseEvent *event) {
    QWidget::mouseDoubleClickEvent(event);
    if (!m_bCanMaximize || m_pWindow == nullptr) {
        return;
    }
    // Any state other than normal, minimised or full-screen included, goes back to normal.
    if (m_pWindow->windowState() != Qt::WindowNoState) {
        m_pWindow->showNormal();
    } else {
        m_pWindow->showMaximized();
    }
}
