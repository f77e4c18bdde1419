/*
 * Sets up a line edit with two eye buttons at its right end, only one visible at a time, that
 * switch the echo mode between hidden and shown. It can also restrict input to digits and elide
 * set text. Static helpers tell an event filter when an edit was cancelled or committed. Its DPI
 * handler rescales the fixed size from recorded values.
 */
#include "YqLineEdit.h"

#include "YqButton.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRegExpValidator>

YqLineEdit::YqLineEdit(QWidget *parent)
    : QLineEdit(parent), m_pHideBtn(MakeEyeButton(QStringLiteral("YqLineEdit_HideBtn"))),
      m_pDisplayBtn(MakeEyeButton(QStringLiteral("YqLineEdit_DisplayBtn"))) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 12, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pHideBtn, 0, Qt::AlignRight);
    layout->addWidget(m_pDisplayBtn, 0, Qt::AlignRight);
}

YqButton *YqLineEdit::MakeEyeButton(const QString &name) {
    auto *button = new YqButton(this);
    // NoFocus keeps the caret in the edit when a button is clicked, and the arrow cursor replaces
    // the text cursor over the button.
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    button->setCheckable(true);
    button->setFixedSize(16, 16);
    button->setObjectName(name);
    button->hide();
    connect(button, &QAbstractButton::clicked, this, &YqLineEdit::slotHideBtnClicked);
    return button;
}

void YqLineEdit::SetHideBtnVisible(bool visible) {
    if (!visible) {
        m_pHideBtn->hide();
        m_pDisplayBtn->hide();
        setEchoMode(QLineEdit::Normal);
        return;
    }
    // m_bShown survives hiding, so showing the buttons again restores the last hidden or shown
    // state.
    m_pHideBtn->setVisible(!m_bShown);
    m_pDisplayBtn->setVisible(m_bShown);
    setEchoMode(m_bShown ? QLineEdit::Normal : QLineEdit::Password);
}

void YqLineEdit::slotHideBtnClicked() {
    // Both buttons share this slot. Clicking the hide button reveals the text and shows the
    // display button; clicking the display button hides the text again.
    m_bShown = sender() == m_pHideBtn;
    m_pHideBtn->setVisible(!m_bShown);
    m_pDisplayBtn->setVisible(m_bShown);
    setEchoMode(m_bShown ? QLineEdit::Normal : QLineEdit::Password);
}

void YqLineEdit::SetNumberOnly(bool numberOnly) {
    if (numberOnly) {
        QPointer<QValidator> previous = m_pNumberValidator;
        m_pNumberValidator =
            new QRegExpValidator(QRegExp(QStringLiteral("[0-9]*"), Qt::CaseSensitive, QRegExp::RegExp), this);
        // The new validator is installed before the old one is deleted, so the edit never holds a
        // deleted validator.
        setValidator(m_pNumberValidator);
        delete previous.data();
        return;
    }
    const QValidator *current = validator();
    if (current == nullptr) {
        return;
    }
    // A validator set elsewhere is removed but not deleted; only this edit's own number validator
    // is freed.
    setValidator(nullptr);
    if (current == m_pNumberValidator) {
        delete m_pNumberValidator.data();
    }
}

void YqLineEdit::SetTextAutoElided(const QString &text, int width) {
    // -1 means the edit's current width.
    const int available = width == -1 ? this->width() : width;
    const QFontMetrics metrics(font());
    if (metrics.horizontalAdvance(text) > available) {
        setText(metrics.elidedText(text, Qt::ElideRight, available));
    } else {
        setText(text);
    }
    // Cursor position 0 shows the start of the text rather than its end.
    setCursorPosition(0);
}

bool YqLineEdit::LineEditCanceled(QEvent *event) {
    return event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape;
}

bool YqLineEdit::LineEditChanged(QEvent *event) {
    // Focus out, Tab, Backtab, Return and Enter count as a commit; every other event does not.
    if (event->type() == QEvent::FocusOut) {
        return true;
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    switch (static_cast<QKeyEvent *>(event)->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return true;
    default:
        return false;
    }
}

void YqLineEdit::onDotsPerInchChanged(double dpi) {
    if (dpiRecord().Begin(*this, dpi)) {
        dpiRecord().ScaleFixedSize(this);
    }
}

void YqLineEdit::focusInEvent(QFocusEvent *event) {
    QLineEdit::focusInEvent(event);
    // Emitted after QLineEdit has handled the focus change, as is sigFocusOut below.
    emit sigFocusIn();
}

void YqLineEdit::focusOutEvent(QFocusEvent *event) {
    QLineEdit::focusOutEvent(event);
    emit sigFocusOut();
}
