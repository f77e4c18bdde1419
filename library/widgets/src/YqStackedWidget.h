#pragma once

#include "YqQKitExport.h"

#include <QStackedWidget>

// The kit's stacked widget: its own meta-object name for the style sheets.
class YQQKIT_API YqStackedWidget : public QStackedWidget {
    Q_OBJECT

public:
    explicit YqStackedWidget(QWidget *parent = nullptr);
};
