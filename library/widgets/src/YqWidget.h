#pragma once

#include "YqDPIBase.h"

#include <QWidget>

class QEventLoop;

// The plain widget most composite widgets of the kit derive from; it can run
// as an application-modal window with its own event loop.
class YQQKIT_API YqWidget : public QWidget, public YqDPIBase {
    Q_OBJECT

public:
    explicit YqWidget(QWidget *parent = nullptr);

    void SetFixedSizeEx(const QSize &size);
    void SetFixedSizeEx(int width, int height);
    void SetFixedWidthEx(int width);
    void SetFixedHeightEx(int height);

    // Shows the widget application-modal and returns once it is closed; a call
    // while the loop already runs only shows the widget. Always 0.
    int ShowModal();

    // Subclasses reload their texts here when the language changes.
    virtual void TranslateText();

    void onDotsPerInchChanged(double dpi) override;

signals:
    void sigAboutToClose(bool);

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QEventLoop *m_pModalLoop = nullptr; // child of the widget, made on first use
};
