#pragma once

#include "YqDPIBase.h"

#include <QLabel>

// The kit's label: reports clicks, elides its text on request and carries
// style properties.
class YQQKIT_API YqLabel : public QLabel, public YqDPIBase {
    Q_OBJECT

public:
    explicit YqLabel(QWidget *parent = nullptr);

    // The text elided at the right when it is wider than the label.
    void SetAutoText(const QString &text);
    void SetImage(const QImage &image);
    void SetImage(const QString &path);
    void SetPixmap(const QString &path);
    // A dynamic property as a string, then a re-polish and repaint.
    void SetProperty(const QString &name, const QString &value);

    void onDotsPerInchChanged(double dpi) override;

signals:
    void sigClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
