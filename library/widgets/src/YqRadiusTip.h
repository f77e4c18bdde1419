/*
 * Declares the single-text bubble, whose label and layout are children created in its constructor.
 */
#pragma once

#include "YqRadiusArrowBubble.h"

class QHBoxLayout;
class YqLabel;

// A bubble holding one text.
class YQQKIT_API YqRadiusTip : public YqRadiusArrowBubble {
    Q_OBJECT

public:
    explicit YqRadiusTip(QWidget *parent = nullptr);

    void SetText(const QString &text);
    void SetTextLabelObjName(const QString &name);
    void SetTextLabelWrapAndAlign(bool wrap, Qt::Alignment alignment);
    // Fixes the label's size, not the bubble's.
    void SetTextSize(int width, int height);
    void SetAlignment(Qt::Alignment alignment);
    void SetContentMargins(int left, int top, int right, int bottom);
    // Hands out the label itself so callers can style it directly; the tip keeps ownership.
    YqLabel *GetTextLabel() const { return m_pTextLabel; }

    void ConnectSignals();
    void TranslateText() override;
    void onDotsPerInchChanged(double dpi) override;

private:
    YqLabel *m_pTextLabel;
    QHBoxLayout *m_pLayout;
};
