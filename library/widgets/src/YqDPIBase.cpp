#include "YqDPIBase.h"

#include "YqDpiScale.h"

#include <QScreen>

#include <cmath>

namespace {

// One interval of the size-step table: DPIs up to the bound (inclusive or
// not) that were not taken by an earlier row. The bounds are written as DPIs
// (ratio x 96) so that a DPI exactly on a boundary lands where it should.
struct DpiStep {
    double bound;
    bool inclusive;
    double step;
};

constexpr DpiStep kDpiSteps[] = {
    {96.0, true, 1.0},   {134.4, false, 1.25}, {153.6, false, 1.5}, {182.4, false, 1.75},
    {201.6, false, 2.0}, {230.4, false, 2.25}, {249.6, false, 2.5},
};
constexpr double kStepOutOfTable = 3.0;

} // namespace

YqDPIBase::YqDPIBase(bool, QWidget *)
    : preScale(YqDpiScale::PrimaryRatio()), lastRatio(preScale), currentRatio(preScale) {}

YqDPIBase::~YqDPIBase() = default;

double YqDPIBase::getScaleFromCurrentDpi(double dpi) const {
    if (!(dpi > 0.0)) {
        return kStepOutOfTable;
    }
    for (const DpiStep &row : kDpiSteps) {
        if (row.inclusive ? dpi <= row.bound : dpi < row.bound) {
            return row.step;
        }
    }
    return kStepOutOfTable;
}

double YqDPIBase::getScaleFromPreScale(double dpi) {
    // A DPI that is not a positive number would make the ratio 0 and every
    // later factor infinite: keep the state as it is.
    if (!(dpi > 0.0) || !std::isfinite(dpi)) {
        scaled = false;
        return preScale;
    }
    const double ratio = dpi / YqDpiScale::kDesignDpi;
    if (ratio == lastRatio) {
        scaled = false;
        return preScale;
    }
    preScale = ratio / lastRatio;
    lastRatio = ratio;
    scaled = true;
    return preScale;
}

double YqDPIBase::getCurrrentScalePreScale() const {
    return preScale;
}

bool YqDPIBase::isScaled() const {
    return scaled;
}

QSize YqDPIBase::autoTranslatedSizeFromDpi() const {
    const double step = getScaleFromCurrentDpi(YqDpiScale::PrimaryDpi());
    return YqDpiScale::Size(QSize(baseWidth, baseHeight), step);
}

QSize YqDPIBase::adaptScreenSizeByCurrentDpi(int, int, double dpi) const {
    const QSize wanted = YqDpiScale::Size(QSize(baseWidth, baseHeight), getScaleFromCurrentDpi(dpi));
    QScreen *screen = YqDpiScale::PrimaryScreen();
    const QSize available = screen != nullptr ? screen->availableGeometry().size() : QSize(0, 0);
    return QSize(std::min(wanted.width(), available.width()), std::min(wanted.height(), available.height()));
}

int YqDPIBase::getSystemBarHeight() const {
    QScreen *screen = YqDpiScale::PrimaryScreen();
    if (screen == nullptr) {
        return 0;
    }
    return screen->geometry().height() - screen->availableGeometry().height();
}
