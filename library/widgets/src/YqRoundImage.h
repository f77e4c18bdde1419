/*
 * Declares the circular picture widget: SetPixMap builds the clipped pixmap once, and painting
 * only draws that cached copy.
 */
#pragma once

#include "YqWidget.h"

#include <QPixmap>

// A picture clipped to a circle (an avatar).
class YQQKIT_API YqRoundImage : public YqWidget {
    Q_OBJECT

public:
    explicit YqRoundImage(QWidget *parent = nullptr);

    void SetPixMap(const QPixmap &pixmap, int diameter);

signals:
    void sigClicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    static QPixmap RoundImage(const QPixmap &source, int diameter);

    QPixmap m_roundPixmap;
};
