/*
 * Builds the login view's button for switching the way of logging in. An icon label and a text
 * label sit centred between two stretches inside a 252x40 button. An integer flag is stored with
 * the text, so whoever handles sigClicked can read GetFlag to learn which way the button stands
 * for. On a DPI change the record rescales the button and both labels, and the text label then
 * gets the change as well.
 */
#include "YqChangeLoginBtn.h"

#include "YqHBoxLayout.h"
#include "YqLabel.h"

YqChangeLoginBtn::YqChangeLoginBtn(QWidget *parent)
    : YqButton(parent), m_pIconLabel(new YqLabel(this)), m_pTextLabel(new YqLabel(this)),
      m_pLayout(new YqHBoxLayout()) {
    m_pIconLabel->setFixedSize(24, 24);
    m_pIconLabel->setScaledContents(true);
    m_pTextLabel->setFixedHeight(24);
    m_pTextLabel->setScaledContents(true);
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(0);
    m_pLayout->addStretch();
    m_pLayout->addWidget(m_pIconLabel, 0, Qt::AlignCenter);
    m_pLayout->addSpacing(8);
    m_pLayout->addWidget(m_pTextLabel, 0, Qt::AlignCenter);
    m_pLayout->addStretch();
    setLayout(m_pLayout);
    setContentsMargins(0, 0, 0, 0);
    // 252x40 is in design pixels and is only rescaled later through onDotsPerInchChanged.
    setFixedSize(252, 40);
    setObjectName(QStringLiteral("YqLoginView_ChangeLoginMethodBtn"));
}

void YqChangeLoginBtn::SetIcon(const QString &path) {
    m_pIconLabel->setPixmap(QPixmap(path));
}

void YqChangeLoginBtn::SetTxt(const QString &text, int flag) {
    m_pTextLabel->setText(text);
    m_nFlag = flag;
    // The label's height is fixed at 24, so adjustSize only changes its width to fit the new text.
    m_pTextLabel->adjustSize();
}

int YqChangeLoginBtn::GetFlag() const {
    return m_nFlag;
}

void YqChangeLoginBtn::onDotsPerInchChanged(double dpi) {
    YqDpiRecord &record = dpiRecord();
    if (record.Begin(*this, dpi)) {
        record.ScaleFixedSize(this);
        record.ScaleFixedHeight(m_pTextLabel);
        record.ScaleFixedSize(m_pIconLabel);
        update();
    }
    // Runs even when Begin refuses the change, so the text label always receives the new DPI.
    m_pTextLabel->onDotsPerInchChanged(dpi);
}

void YqChangeLoginBtn::mouseReleaseEvent(QMouseEvent *event) {
    QAbstractButton::mouseReleaseEvent(event);
    // Emitted on every release this widget receives, whether or not the base handler counted it as
    // a click.
    emit sigClicked();
}
