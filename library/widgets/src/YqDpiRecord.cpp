/*
 * Begin filters a DPI notice and fixes the ratios it goes from and to. The Scale calls then map
 * each value through Scale, which keeps, per object and part, the value it recorded and the ratio
 * that value was for. Begin must run and return true before a notice's Scale calls, because they
 * read the ratios it sets.
 */
#include "YqDpiRecord.h"

#include "YqDPIBase.h"
#include "YqDpiScale.h"

#include <QBoxLayout>
#include <QWidget>

#include <cmath>

bool YqDpiRecord::Begin(YqDPIBase &state, double dpi) {
    const double stateRatio = state.lastRatio;
    const double factor = state.getScaleFromPreScale(dpi);
    // NaN fails dpi > 0, so NaN is rejected along with zero, negative, infinite and repeated DPIs,
    // after the state has already been asked for its factor.
    if (!(dpi > 0.0) || !std::isfinite(dpi) || dpi == m_appliedDpi) {
        return false;
    }
    const double ratio = dpi / YqDpiScale::kDesignDpi;
    m_bFirstNotice = m_appliedDpi == 0.0;
    if (m_bFirstNotice) {
        // The owner's values are for the ratio the state's factor starts from:
        // the 96-DPI design for a notice of the ratio the state is at (the
        // factor is then that whole ratio), else the state's ratio. The
        // factor itself is applied, so a first notice scales as it always did.
        m_fromRatio = state.isScaled() ? stateRatio : ratio / factor;
        m_firstRatio = m_fromRatio;
        m_stepFactor = factor;
    } else {
        // Later notices start from the DPI applied last: going from 144 to 192 DPI, the from ratio
        // is 1.5 and the step is 2.0 / 1.5 ≈ 1.333.
        m_fromRatio = m_appliedDpi / YqDpiScale::kDesignDpi;
        m_stepFactor = ratio / m_fromRatio;
    }
    m_toRatio = ratio;
    m_appliedDpi = dpi;
    return true;
}

double YqDpiRecord::ConstantFactor() const {
    // After the first notice, constants are scaled from the ratio before it: a first ratio of 1.0
    // and a current ratio of 2.0 give 2.0.
    return m_bFirstNotice ? m_stepFactor : m_toRatio / m_firstRatio;
}

void YqDpiRecord::ScaleFixedSize(QWidget *widget) {
    const int width = Scale(widget, Part::Width, widget->width(), YqDpiScale::Size);
    const int height = Scale(widget, Part::Height, widget->height(), YqDpiScale::Size);
    widget->setFixedSize(width, height);
}

void YqDpiRecord::ScaleFixedHeight(QWidget *widget) {
    widget->setFixedHeight(Scale(widget, Part::Height, widget->height(), YqDpiScale::Size));
}

void YqDpiRecord::ScaleLayout(QBoxLayout *layout) {
    layout->setSpacing(Scale(layout, Part::Spacing, layout->spacing(), YqDpiScale::Spacing));
    const QMargins margins = layout->contentsMargins();
    layout->setContentsMargins(Scale(layout, Part::MarginLeft, margins.left(), YqDpiScale::Margin),
                               Scale(layout, Part::MarginTop, margins.top(), YqDpiScale::Margin),
                               Scale(layout, Part::MarginRight, margins.right(), YqDpiScale::Margin),
                               Scale(layout, Part::MarginBottom, margins.bottom(), YqDpiScale::Margin));
}

int YqDpiRecord::ScaleSize(const QObject *object, Part part, int current) {
    return Scale(object, part, current, YqDpiScale::Size);
}

int YqDpiRecord::Scale(const QObject *object, Part part, int current, Rule rule) {
    const auto [found, isNew] = m_values.try_emplace({object, part});
    Value &value = found->second;
    if (isNew || current != value.produced) {
        value.recorded = current;
        value.ratio = m_fromRatio;
        value.produced = rule(current, m_stepFactor);
    } else {
        // Unchanged values are rebuilt from the record. A width of 101 recorded at 1.0 gives 151
        // at 1.5, and back at 1.0 it gives 101 again, where truncating 151 / 1.5 would give 100.
        value.produced = rule(value.recorded, m_toRatio / value.ratio);
    }
    return value.produced;
}
