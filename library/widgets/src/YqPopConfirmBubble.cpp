/*
 * Builds a confirmation bubble with a message label above a right-aligned cancel and confirm
 * button row. Each button's click is forwarded as sigCancel or sigConfirm. Both layouts get fixed
 * object names, so the DPI handler can find them again with findChild and rescale them. A DPI
 * change scales the bubble's own parts only when its record accepts the value, then always passes
 * the value on to both buttons.
 */
#include "YqPopConfirmBubble.h"

#include "YqButton.h"
#include "YqLabel.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

// Shared by the constructor and onDotsPerInchChanged, which looks the layouts up by these names.
const char *const kMainLayoutName = "YqPopConfirmBubble_MainLayout";
const char *const kBtnLayoutName = "YqPopConfirmBubble_BtnLayout";

} // namespace

YqPopConfirmBubble::YqPopConfirmBubble(const QString &message, const QString &cancelText, const QString &confirmText,
                                       QWidget *parent)
    : YqRadiusArrowBubble(parent), m_pMsgLabel(new YqLabel(this)), m_pCancelBtn(new YqButton(this)),
      m_pConfirmBtn(new YqButton(this)) {
    m_pMsgLabel->setObjectName(QStringLiteral("YqPopConfirmBubble_MsgLabel"));
    m_pMsgLabel->setText(message);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QString::fromLatin1(kMainLayoutName));
    mainLayout->addWidget(m_pMsgLabel);
    // The stretch pushes the button row to the bottom when the bubble is taller than its content.
    mainLayout->addStretch();

    auto *btnLayout = new QHBoxLayout();
    btnLayout->setObjectName(QString::fromLatin1(kBtnLayoutName));
    // The leading stretch right-aligns the two buttons.
    btnLayout->addStretch();
    btnLayout->addWidget(m_pCancelBtn);
    btnLayout->addWidget(m_pConfirmBtn);
    mainLayout->addLayout(btnLayout);

    m_pCancelBtn->setText(cancelText);
    m_pCancelBtn->setFixedSize(58, 24);
    m_pCancelBtn->setObjectName(QStringLiteral("YqPopConfirmBubble_BtnCancel"));
    m_pConfirmBtn->setText(confirmText);
    m_pConfirmBtn->setFixedSize(58, 24);
    m_pConfirmBtn->setObjectName(QStringLiteral("YqPopConfirmBubble_BtnConfirm"));
    m_pConfirmBtn->setStyleSheet(QStringLiteral("background: #1472FF"));
    // The bottom margin is larger than the others, leaving room below the buttons.
    mainLayout->setContentsMargins(16, 16, 16, 24);

    connect(m_pCancelBtn, &QPushButton::clicked, this, &YqPopConfirmBubble::sigCancel);
    connect(m_pConfirmBtn, &QPushButton::clicked, this, &YqPopConfirmBubble::sigConfirm);
}

void YqPopConfirmBubble::onDotsPerInchChanged(double dpi) {
    YqDpiRecord &record = dpiRecord();
    if (record.Begin(*this, dpi)) {
        record.ScaleFixedSize(this);
        record.ScaleFixedSize(m_pMsgLabel);
        for (const char *name : {kMainLayoutName, kBtnLayoutName}) {
            if (auto *layout = findChild<QBoxLayout *>(QString::fromLatin1(name))) {
                record.ScaleLayout(layout);
            }
        }
    }
    // The buttons get every notice; their own handlers skip one they applied.
    m_pCancelBtn->onDotsPerInchChanged(dpi);
    m_pConfirmBtn->onDotsPerInchChanged(dpi);
}
