/*
 * Builds the kit's stacked widget by handing the parent to QStackedWidget.
 */
#include "YqStackedWidget.h"

YqStackedWidget::YqStackedWidget(QWidget *parent) : QStackedWidget(parent) {}
