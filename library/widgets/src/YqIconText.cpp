/*
 * Lays out an icon column and a text label in a horizontal row inside the label. The stretch on
 * one side pushes the pair to the left end or the right end. m_dScale is fixed once from the
 * primary screen's DPI at construction, and every size setter multiplies design sizes by it.
 * onDotsPerInchChanged does nothing, so later DPI changes leave the scaled sizes as they were.
 */
#include "YqIconText.h"

#include "YqDpiScale.h"
#include "YqHBoxLayout.h"
#include "YqPolish.h"
#include "YqVBoxLayout.h"
#include "YqWidget.h"

#include <QPixmap>

YqIconText::YqIconText(bool iconFirst, QWidget *parent)
    : YqLabel(parent), m_bIconFirst(iconFirst), m_dScale(getScaleFromPreScale(YqDpiScale::PrimaryDpi())) {
    // BuildContent reads m_dScale, so it must run after the initializer list has set it.
    BuildContent();
}

void YqIconText::BuildContent() {
    // Both labels are adopted by the layouts below.
    m_pIconLabel = new YqLabel();
    m_pTextLabel = new YqLabel();
    m_pTextLabel->setAlignment(Qt::AlignVCenter);

    auto *iconColumn = new YqWidget(this);
    m_pIconLayout = new YqVBoxLayout(iconColumn);
    // Small design margins above and below the icon: at scale 1.5, top 2 becomes 3 and bottom 1
    // stays 1 after truncation.
    m_pIconLayout->setContentsMargins(0, YqDpiScale::Size(2, m_dScale), 0, YqDpiScale::Size(1, m_dScale));
    m_pIconLayout->setSpacing(0);
    m_pIconLayout->addWidget(m_pIconLabel);

    m_pRowLayout = new YqHBoxLayout(this);
    m_pRowLayout->setContentsMargins(0, 0, 0, 0);
    m_pRowLayout->setSpacing(YqDpiScale::Size(4, m_dScale));
    if (!m_bIconFirst) {
        m_pRowLayout->addStretch();
    }
    m_pRowLayout->addWidget(iconColumn, 0, Qt::AlignVCenter);
    m_pRowLayout->addWidget(m_pTextLabel, 0, Qt::AlignVCenter);
    if (m_bIconFirst) {
        m_pRowLayout->addStretch();
    }
}

void YqIconText::SetIcon(const QString &path) {
    m_pIconLabel->setPixmap(QPixmap(path));
}

void YqIconText::SetText(const QString &text) {
    m_pTextLabel->setText(text);
    // adjustSize fits the label to the new text so the row can place it.
    m_pTextLabel->adjustSize();
}

void YqIconText::SetStateProperty(YqLabel *label, const QString &value) {
    if (label == nullptr) {
        return;
    }
    YqPolish::SetProperty(label, "state", value);
    label->update();
}

void YqIconText::SetIconProperty(const QString &value) {
    SetStateProperty(m_pIconLabel, value);
}

void YqIconText::SetTextProperty(const QString &value) {
    SetStateProperty(m_pTextLabel, value);
}

void YqIconText::SetIconSize(int width, int height) {
    // Design sizes are scaled here: 16 × 16 at scale 1.25 becomes 20 × 20.
    m_pIconLabel->setFixedSize(YqDpiScale::Size(QSize(width, height), m_dScale));
}

void YqIconText::SetTextSize(int width, int height) {
    m_pTextLabel->setFixedSize(YqDpiScale::Size(QSize(width, height), m_dScale));
}

void YqIconText::SetFixedWidth(int width) {
    setFixedWidth(YqDpiScale::Size(width, m_dScale));
}

void YqIconText::SetFixedHeight(int height) {
    setFixedHeight(YqDpiScale::Size(height, m_dScale));
}

void YqIconText::SetFixedSize(int width, int height) {
    setFixedSize(YqDpiScale::Size(QSize(width, height), m_dScale));
}

void YqIconText::SetSpacing(int spacing) {
    m_pRowLayout->setSpacing(YqDpiScale::Spacing(spacing, m_dScale));
}

void YqIconText::SetObjectName(const QString &name) {
    setObjectName(name);
    // The child labels get derived names for style-sheet selectors: "tip" yields "tipText" and
    // "tipIcon".
    m_pTextLabel->setObjectName(name + QStringLiteral("Text"));
    m_pIconLabel->setObjectName(name + QStringLiteral("Icon"));
}

// Sizes are scaled once at construction, so a DPI notice changes nothing here.
void YqIconText::onDotsPerInchChanged(double) {}
