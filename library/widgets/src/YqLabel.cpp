/*
 * A QLabel that emits sigClicked on press, elides text to its current width, loads pictures from
 * paths and re-polishes after setting a style property.
 */
#include "YqLabel.h"

#include "YqPolish.h"

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>

YqLabel::YqLabel(QWidget *parent) : QLabel(parent) {}

void YqLabel::SetAutoText(const QString &text) {
    const QFontMetrics metrics(font());
    // Eliding uses the width at this call, so a later resize does not re-elide the text.
    if (metrics.horizontalAdvance(text) > width()) {
        setText(metrics.elidedText(text, Qt::ElideRight, width()));
    } else {
        setText(text);
    }
}

void YqLabel::SetImage(const QImage &image) {
    setPixmap(QPixmap::fromImage(image));
}

void YqLabel::SetImage(const QString &path) {
    // An empty path keeps the current picture.
    if (!path.isEmpty()) {
        SetImage(QImage(path));
    }
}

void YqLabel::SetPixmap(const QString &path) {
    if (!path.isEmpty()) {
        setPixmap(QPixmap(path));
    }
}

void YqLabel::SetProperty(const QString &name, const QString &value) {
    YqPolish::SetProperty(this, name.toUtf8().constData(), value);
    update();
}

void YqLabel::onDotsPerInchChanged(double) {
    update();
}

void YqLabel::mousePressEvent(QMouseEvent *event) {
    QLabel::mousePressEvent(event);
    // Emitted on press, not release, for any mouse button.
    emit sigClicked();
}
