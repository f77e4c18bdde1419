/*
 * Lays an icon label and a text label out in a row or a column and makes the pair act as a
 * toggling button. Hover, press, release and enabling drive a "state" property on the button and
 * both labels, but only while auto style updates are on; the style sheets pick their looks from
 * it. Selection flips on each release that MayReact allows. Turning clicking off swaps the icon
 * for a faded copy, while m_icon, m_dimmedIcon and m_dimmedFrom let the icon be put back. DPI
 * changes scale the icon label and layout and are passed on to the text label.
 */
#include "YqTextIconBtn.h"

#include "YqLabel.h"
#include "YqPolish.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The property name the style sheets match on; its values used here are "hover", "press",
// "selected", "disabled" and empty.
const char *const kState = "state";

} // namespace

YqTextIconBtn::YqTextIconBtn(QWidget *parent, bool horizontal, bool iconFirst, int spacing, int stretchMode,
                             bool autoObjectNames)
    : YqWidget(parent), m_pTextLabel(new YqLabel(this)), m_pIconLabel(new YqLabel(this)),
      m_bAutoObjectNames(autoObjectNames), m_bHorizontal(horizontal) {
    if (horizontal) {
        m_pLayout = new QHBoxLayout(this);
    } else {
        m_pLayout = new QVBoxLayout(this);
    }
    m_pLayout->setContentsMargins(0, 0, 0, 0);
    m_pLayout->setSpacing(spacing);
    m_pIconLabel->setScaledContents(true);
    m_pTextLabel->setAlignment(Qt::AlignCenter);
    m_pTextLabel->setWordWrap(true);
    if (autoObjectNames) {
        m_pIconLabel->setObjectName(QStringLiteral("YqTextIconBtn_iconLabel"));
        m_pTextLabel->setObjectName(QStringLiteral("YqTextIconBtn_textLabel"));
    }
    // Mode 1 packs the content at the start; any other centres it.
    if (stretchMode != 1) {
        m_pLayout->addStretch();
    }
    // The casts give both arms of the conditional one type, QWidget*, so either label can stand
    // first.
    QWidget *const first = iconFirst ? static_cast<QWidget *>(m_pIconLabel) : m_pTextLabel;
    QWidget *const second = iconFirst ? static_cast<QWidget *>(m_pTextLabel) : m_pIconLabel;
    m_pLayout->addWidget(first, 0, Qt::AlignCenter);
    m_pLayout->addWidget(second, 0, Qt::AlignCenter);
    m_pLayout->addStretch();
}

void YqTextIconBtn::SetText(const QString &text) {
    m_pTextLabel->setText(text);
}

QString YqTextIconBtn::GetText() const {
    return m_pTextLabel->text();
}

const QLabel *YqTextIconBtn::GetTextLabel() const {
    return m_pTextLabel;
}

QLabel *YqTextIconBtn::GetIconLabel() const {
    return m_pIconLabel;
}

void YqTextIconBtn::SetTextLabelObjectName(const QString &name) {
    m_pTextLabel->setObjectName(name);
}

void YqTextIconBtn::SetIconLabelObjectName(const QString &name) {
    m_pIconLabel->setObjectName(name);
}

void YqTextIconBtn::SetTextSize(int width, int height) {
    m_pTextLabel->setFixedSize(width, height);
}

void YqTextIconBtn::SetIconSize(int width, int height) {
    m_pIconLabel->setFixedSize(width, height);
}

void YqTextIconBtn::SetWropEnable(bool enable) {
    m_pTextLabel->setWordWrap(enable);
}

void YqTextIconBtn::SetIconLabelToolTip(const QString &tip) {
    m_pIconLabel->setToolTip(tip);
}

void YqTextIconBtn::SetIconVisible(bool visible) {
    m_pIconLabel->setVisible(visible);
}

void YqTextIconBtn::SetScaledContents(bool scaled) {
    m_pIconLabel->setScaledContents(scaled);
}

void YqTextIconBtn::SetImage(const QImage &image, Qt::Alignment alignment) {
    m_pIconLabel->setAlignment(alignment);
    m_pIconLabel->SetImage(image);
}

void YqTextIconBtn::SetImage(const QString &path, Qt::Alignment alignment) {
    m_pIconLabel->setAlignment(alignment);
    m_pIconLabel->SetImage(path);
}

void YqTextIconBtn::SetPixmap(const QPixmap &pixmap, Qt::Alignment alignment) {
    m_pIconLabel->setAlignment(alignment);
    m_pIconLabel->setPixmap(pixmap);
    // Only this overload records m_icon, which is what SetClickedEnable(true) puts back on the
    // label.
    m_icon = pixmap;
}

void YqTextIconBtn::SetPixmap(const QString &path, Qt::Alignment alignment) {
    // An empty path is ignored entirely, so the alignment is left as it was as well.
    if (path.isEmpty()) {
        return;
    }
    m_pIconLabel->setAlignment(alignment);
    m_pIconLabel->setPixmap(QPixmap(path));
}

void YqTextIconBtn::SetSpacing(int spacing) {
    m_pLayout->setSpacing(spacing);
}

void YqTextIconBtn::SetContentsMargins(int left, int top, int right, int bottom) {
    m_pLayout->setContentsMargins(left, top, right, bottom);
}

void YqTextIconBtn::SetContentMarginsEx(int left, int top, int right, int bottom) {
    SetContentsMargins(left, top, right, bottom);
}

// The property goes on both labels, then on the button, then the button repaints.
void YqTextIconBtn::SetProperty(const char *name, const QVariant &value) {
    YqPolish::SetProperty(m_pTextLabel, name, value);
    YqPolish::SetProperty(m_pIconLabel, name, value);
    YqPolish::SetProperty(this, name, value);
    update();
}

void YqTextIconBtn::SetAutoUpdateStyle(bool autoUpdate, bool reactWhenSelected) {
    m_bAutoUpdateStyle = autoUpdate;
    m_bReactWhenSelected = reactWhenSelected;
}

void YqTextIconBtn::SetHoverBgEnable(bool enable, const QString &color) {
    m_bHoverBg = enable;
    m_hoverBgColor = color;
}

void YqTextIconBtn::SetStateOnAll(const QString &state) {
    YqPolish::SetProperty(m_pIconLabel, kState, state);
    YqPolish::SetProperty(m_pTextLabel, kState, state);
    YqPolish::SetProperty(this, kState, state);
    update();
}

// The flag always changes; the "selected" or empty state reaches the style only while auto style
// updates are on.
void YqTextIconBtn::SetSelected(bool selected) {
    m_bSelected = selected;
    if (m_bAutoUpdateStyle) {
        SetStateOnAll(selected ? QStringLiteral("selected") : QString());
    }
}

bool YqTextIconBtn::GetSelected() const {
    return m_bSelected;
}

QPixmap YqTextIconBtn::IconLabelPixmap() const {
    return m_pIconLabel->pixmap(Qt::ReturnByValue);
}

// Copies of a QPixmap share its cache key, so a match means the label still shows the faded copy
// made by SetClickedEnable, and the picture it came from is returned instead.
QPixmap YqTextIconBtn::UndimmedIconLabelPixmap() const {
    const QPixmap shown = IconLabelPixmap();
    if (!m_bClickedEnable && !shown.isNull() && shown.cacheKey() == m_dimmedIcon.cacheKey()) {
        return m_dimmedFrom;
    }
    return shown;
}

QPixmap YqTextIconBtn::Dimmed(const QPixmap &pixmap) {
    QPixmap dimmed(pixmap.size());
    dimmed.fill(Qt::transparent);
    QPainter painter(&dimmed);
    // Source mode copies the picture's pixels, alpha included, instead of blending them onto the
    // transparent fill.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawPixmap(0, 0, pixmap);
    // Every pixel keeps 60 % of its alpha.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    // 153 of 255 is 0.6, so a pixel with alpha 200 ends with 120 and a fully clear pixel stays
    // clear.
    painter.fillRect(dimmed.rect(), QColor(0, 0, 0, 153));
    painter.end();
    return dimmed;
}

void YqTextIconBtn::SetClickedEnable(bool enable) {
    // The flag is set first so that UndimmedIconLabelPixmap below already sees clicking off and
    // hands back the stored source, keeping m_dimmedFrom the first undimmed picture across
    // repeated calls.
    m_bClickedEnable = enable;
    QPixmap shown = IconLabelPixmap();
    if (enable) {
        shown = m_icon;
    } else if (!shown.isNull()) {
        m_dimmedFrom = UndimmedIconLabelPixmap();
        m_dimmedIcon = Dimmed(shown);
        shown = m_dimmedIcon;
    }
    // State precedence is disabled, then selected, then empty; a disabled button that is selected
    // shows "disabled".
    if (m_bAutoUpdateStyle) {
        QString state;
        if (!m_bClickedEnable) {
            state = QStringLiteral("disabled");
        } else if (m_bSelected) {
            state = QStringLiteral("selected");
        }
        m_pIconLabel->setProperty(kState, state);
        m_pTextLabel->setProperty(kState, state);
        const int pixelSize = m_pTextLabel->font().pixelSize();
        YqPolish::Repolish(m_pIconLabel);
        YqPolish::Repolish(m_pTextLabel);
        // Re-polishing may drop the font size a sheet did not set.
        QFont font;
        if (pixelSize > 0) {
            font.setPixelSize(pixelSize);
        }
        m_pTextLabel->setFont(font);
        YqPolish::SetProperty(this, kState, state);
        update();
    }
    // The picture is set last, after any re-polish, so the style pass does not run after it.
    m_pIconLabel->setPixmap(shown);
}

bool YqTextIconBtn::GetClickedEnable() const {
    return m_bClickedEnable;
}

// For example, a selected button with reactWhenSelected false ignores hover, press and release
// until it is deselected elsewhere.
bool YqTextIconBtn::MayReact() const {
    return m_bClickedEnable && (m_bReactWhenSelected || !m_bSelected);
}

// m_bHovered is kept even when the button may not react, so the hover background and sigHover
// still follow the mouse.
void YqTextIconBtn::enterEvent(QEvent *event) {
    QWidget::enterEvent(event);
    m_bHovered = true;
    if (MayReact() && m_bAutoUpdateStyle) {
        SetProperty(kState, QStringLiteral("hover"));
    }
    emit sigHover();
}

void YqTextIconBtn::leaveEvent(QEvent *event) {
    QWidget::leaveEvent(event);
    m_bHovered = false;
    if (MayReact() && m_bAutoUpdateStyle) {
        SetProperty(kState, QString());
    }
    emit sigLeave();
}

void YqTextIconBtn::mousePressEvent(QMouseEvent *event) {
    QWidget::mousePressEvent(event);
    if (MayReact() && m_bAutoUpdateStyle) {
        SetProperty(kState, QStringLiteral("press"));
    }
}

void YqTextIconBtn::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (!MayReact()) {
        return;
    }
    // With auto style on, "hover" is set first and SetSelected then replaces it: an unselected
    // button ends "selected", a selected one ends empty.
    if (m_bAutoUpdateStyle) {
        SetProperty(kState, QStringLiteral("hover"));
    }
    SetSelected(!m_bSelected);
    emit sigClicked();
}

// The hover fill is drawn after the base paint, so it lies over it; an invalid colour name gives
// an invalid QColor.
void YqTextIconBtn::paintEvent(QPaintEvent *event) {
    QWidget::paintEvent(event);
    if (m_bHoverBg && m_bHovered) {
        QPainter painter(this);
        painter.setPen(Qt::transparent);
        painter.setBrush(QColor(m_hoverBgColor));
        painter.drawRoundedRect(rect(), 4, 4);
    }
}

void YqTextIconBtn::onDotsPerInchChanged(double dpi) {
    YqDpiRecord &record = dpiRecord();
    // Scaling and refreshing m_icon from the label's undimmed picture happen only when Begin
    // accepts the new DPI; the text label is told of every change regardless.
    if (record.Begin(*this, dpi)) {
        record.ScaleFixedSize(m_pIconLabel);
        m_icon = UndimmedIconLabelPixmap();
        record.ScaleLayout(m_pLayout);
        update();
    }
    m_pTextLabel->onDotsPerInchChanged(dpi);
}
