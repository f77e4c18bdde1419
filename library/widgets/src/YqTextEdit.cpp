#include "YqTextEdit.h"

#include "YqLabel.h"

#include <QTextCursor>

namespace {
const char kOverLimitStyle[] = "YqTextEdit {border: 1px solid #FF4747;}";
constexpr int kCountLabelRight = 10;
constexpr int kCountLabelBottom = 4;
} // namespace

YqTextEdit::YqTextEdit(QWidget *parent) : QTextEdit(parent), m_pCountLabel(new YqLabel(this)) {
    m_pCountLabel->setAlignment(Qt::AlignRight);
    m_pCountLabel->hide();
    m_pCountLabel->setObjectName(QStringLiteral("YqTextEdit_TextCountLabel"));
    connect(this, &QTextEdit::textChanged, this, &YqTextEdit::slotTextChanged);
}

void YqTextEdit::SetMaxLength(int length) {
    m_nLimit = length;
    m_pCountLabel->setText(QStringLiteral("0/") + QString::number(length));
    m_pCountLabel->adjustSize();
}

void YqTextEdit::SetTextCountVisible(bool visible) {
    m_pCountLabel->setVisible(visible);
}

void YqTextEdit::slotTextChanged() {
    // -1 means no limit; any other negative limit could never be met and
    // would cut the text again on every change it makes itself.
    if (m_nLimit < 0) {
        return;
    }
    const QString text = toPlainText();
    const int excess = text.length() - m_nLimit;
    if (excess > 0) {
        CutExcess(text, excess);
        setStyleSheet(QString::fromLatin1(kOverLimitStyle));
    } else {
        setStyleSheet(QString());
    }
    m_pCountLabel->setText(QString::number(toPlainText().length()) + QLatin1Char('/') + QString::number(m_nLimit));

    const double factor = getScaleFromPreScale(baseDpi);
    m_pCountLabel->adjustSize();
    m_pCountLabel->move(width() - m_pCountLabel->width() - kCountLabelRight,
                        static_cast<int>(height() - (m_pCountLabel->height() + kCountLabelBottom * factor)));
}

// Removes the characters just typed or pasted (those that end at the cursor).
// When the cursor stands before the excess (text set by the program leaves it
// at the start) the excess is cut from the end instead and the cursor goes there.
// The limit counts UTF-16 units; a cut never parts a surrogate pair, it takes
// the whole character (a lone half would be written out as "?").
void YqTextEdit::CutExcess(QString text, int excess) {
    const int cursor = textCursor().position();
    int start = cursor - excess;
    if (start < 0) {
        start = text.length() - excess;
    }
    const int end = start + excess;
    if (start > 0 && text.at(start - 1).isHighSurrogate() && text.at(start).isLowSurrogate()) {
        --start;
    }
    text.remove(start, end - start);
    setPlainText(text); // re-enters the slot, which finds the text within the limit
    QTextCursor moved = textCursor();
    moved.setPosition(start);
    setTextCursor(moved);
}

void YqTextEdit::PlaceCountLabel(double factor) {
    m_pCountLabel->adjustSize();
    m_pCountLabel->move(static_cast<int>(width() - (m_pCountLabel->width() + kCountLabelRight * factor)),
                        static_cast<int>(height() - (m_pCountLabel->height() + kCountLabelBottom * factor)));
}

void YqTextEdit::resizeEvent(QResizeEvent *event) {
    QTextEdit::resizeEvent(event);
}

void YqTextEdit::onDotsPerInchChanged(double dpi) {
    baseDpi = dpi;
    if (dpiRecord().Begin(*this, dpi)) {
        dpiRecord().ScaleFixedSize(this);
        PlaceCountLabel(dpiRecord().ConstantFactor());
        update();
    }
}
