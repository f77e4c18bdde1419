#pragma once

#include "YqWidget.h"

#include <QPixmap>

class YqButton;

// An image tile: the picture fitted into the widget and centred, and a small
// corner button that can appear on hover.
class YQQKIT_API YqImageWidget : public YqWidget {
    Q_OBJECT

public:
    explicit YqImageWidget(QWidget *parent = nullptr);

    void SetImagePath(const QString &path);
    void SetPixmap(const QPixmap &pixmap);
    void SetBgColor(const QString &color);
    void SetBtnHoverVisible(bool visible);
    void SetBtnObjName(const QString &name);
    void SetSelected(bool selected);
    bool IsSelected() const;

signals:
    void sigBtnClick();
    void sigClicked();
    void sigHover();
    void sigLeave();

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
    bool m_bBtnHoverVisible = false;
    YqButton *m_pHoverBtn;
    bool m_bSelected = false;
    QString m_bgColor;
};
