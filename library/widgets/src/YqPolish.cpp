/*
 * Helpers that make the style apply style-sheet rules again after a widget's dynamic property
 * changes.
 */
#include "YqPolish.h"

#include <QStyle>
#include <QWidget>

namespace YqPolish {

void Repolish(QWidget *widget) {
    QStyle *style = widget->style();
    style->unpolish(widget);
    style->polish(widget);
}

void SetProperty(QWidget *widget, const char *name, const QVariant &value) {
    widget->setProperty(name, value);
    Repolish(widget);
}

} // namespace YqPolish
