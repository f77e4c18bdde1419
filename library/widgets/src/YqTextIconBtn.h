#pragma once

#include "YqWidget.h"

#include <QPixmap>

class QBoxLayout;
class QLabel;
class YqLabel;

// An icon and a text in a row or a column that acts as a selectable button.
// Its looks (hover, press, selected, disabled) reach the style sheets through
// the "state" property of the button and its two labels.
class YQQKIT_API YqTextIconBtn : public YqWidget {
    Q_OBJECT

public:
    YqTextIconBtn(QWidget *parent = nullptr, bool horizontal = true, bool iconFirst = true, int spacing = 0,
                  int stretchMode = 0, bool autoObjectNames = true);

    void SetText(const QString &text);
    QString GetText() const;
    const QLabel *GetTextLabel() const;
    QLabel *GetIconLabel() const;
    void SetTextLabelObjectName(const QString &name);
    void SetIconLabelObjectName(const QString &name);
    void SetTextSize(int width, int height);
    void SetIconSize(int width, int height);
    void SetWropEnable(bool enable);
    void SetIconLabelToolTip(const QString &tip);
    void SetIconVisible(bool visible);
    void SetScaledContents(bool scaled);
    void SetImage(const QImage &image, Qt::Alignment alignment = Qt::AlignCenter);
    void SetImage(const QString &path, Qt::Alignment alignment = Qt::AlignCenter);
    void SetPixmap(const QPixmap &pixmap, Qt::Alignment alignment = Qt::AlignCenter);
    void SetPixmap(const QString &path, Qt::Alignment alignment = Qt::AlignCenter);
    void SetSpacing(int spacing);
    void SetContentsMargins(int left, int top, int right, int bottom);
    void SetContentMarginsEx(int left, int top, int right, int bottom);
    void SetProperty(const char *name, const QVariant &value);
    void SetAutoUpdateStyle(bool autoUpdate, bool reactWhenSelected = false);
    void SetHoverBgEnable(bool enable, const QString &color);
    void SetSelected(bool selected);
    bool GetSelected() const;
    void SetClickedEnable(bool enable);
    bool GetClickedEnable() const;

    void onDotsPerInchChanged(double dpi) override;

signals:
    void sigClicked();
    void sigHover();
    void sigLeave();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool MayReact() const;
    // The state on both labels (re-polished), then on the button.
    void SetStateOnAll(const QString &state);
    QPixmap IconLabelPixmap() const;
    // What the icon label shows, or the picture it was dimmed from while
    // clicking is off.
    QPixmap UndimmedIconLabelPixmap() const;
    static QPixmap Dimmed(const QPixmap &pixmap);

    QPixmap m_icon;
    YqLabel *m_pTextLabel;
    YqLabel *m_pIconLabel;
    bool m_bAutoUpdateStyle = false;
    bool m_bReactWhenSelected = false;
    bool m_bSelected = false;
    bool m_bClickedEnable = true;
    bool m_bHovered = false;
    bool m_bHoverBg = false;
    bool m_bAutoObjectNames;
    bool m_bHorizontal;
    QString m_hoverBgColor;
    QBoxLayout *m_pLayout;
    QPixmap m_dimmedIcon; // the dimmed picture made when clicking was turned off
    QPixmap m_dimmedFrom; // the picture it was made from
};
