#pragma once

#include "YqLabel.h"

class YqHBoxLayout;
class YqVBoxLayout;

// A label holding an icon and a text side by side; with the icon first the
// pair sits at the left end, otherwise at the right end. Sizes given to it are
// design sizes, scaled by the ratio at construction.
class YQQKIT_API YqIconText : public YqLabel {
    Q_OBJECT

public:
    explicit YqIconText(bool iconFirst = true, QWidget *parent = nullptr);

    void SetIcon(const QString &path);
    void SetText(const QString &text);
    void SetIconProperty(const QString &value);
    void SetTextProperty(const QString &value);
    void SetIconSize(int width, int height);
    void SetTextSize(int width, int height);
    void SetFixedWidth(int width);
    void SetFixedHeight(int height);
    void SetFixedSize(int width, int height);
    void SetSpacing(int spacing);
    void SetObjectName(const QString &name);

    void onDotsPerInchChanged(double dpi) override;

private:
    void BuildContent();
    static void SetStateProperty(YqLabel *label, const QString &value);

    bool m_bIconFirst;
    YqLabel *m_pIconLabel = nullptr;
    YqLabel *m_pTextLabel = nullptr;
    YqHBoxLayout *m_pRowLayout = nullptr;
    YqVBoxLayout *m_pIconLayout = nullptr;
    double m_dScale;
};
