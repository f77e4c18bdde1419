#pragma once

#include "YqQKitExport.h"

#include <QDialog>

class QGraphicsDropShadowEffect;
class YqTitleBar;
class YqWidget;

// A frameless, translucent dialog with an optional drop shadow around a white
// content widget that subclasses place. Escape and Return do not close it.
class YQQKIT_API YqDialog : public QDialog {
    Q_OBJECT

public:
    YqDialog(QWidget *parent, bool shadow, int blurRadius);

    // Runs the dialog and returns the result a subclass set, not exec()'s.
    int DoModal();

    void SetCloseBtnVisible(bool visible);
    void SetTitle(const QString &title);
    void SetTitleBarLogoVisible(bool visible);
    void SetRadiusEnabled(bool enabled, int radius);
    void SetShadowColor(const QColor &color);
    void SetShadowOffset(double dx, double dy);

    virtual void TranslateText();

protected:
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    YqTitleBar *m_pTitleBar = nullptr;
    bool m_bShadow;
    int m_nBlurRadius;
    bool m_bRadiusEnabled = false;
    int m_nRadius = 0;
    int m_nResult = 0;
    YqWidget *m_pContent = nullptr;
    QGraphicsDropShadowEffect *m_pEffect = nullptr;
};
