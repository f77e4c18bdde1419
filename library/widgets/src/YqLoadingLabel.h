#pragma once

#include "YqLabel.h"

class QMovie;

// A label that plays the program's loading animation.
class YQQKIT_API YqLoadingLabel : public YqLabel {
    Q_OBJECT

public:
    explicit YqLoadingLabel(QWidget *parent = nullptr);

    // The label's fixed size; the animation is scaled to it.
    void SetFixedSize(int width, int height);
    void SetFixedSize(const QSize &size);

private:
    QMovie *m_pMovie; // child of the label
};
