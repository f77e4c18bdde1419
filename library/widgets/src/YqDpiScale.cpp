/*
 * Implements the scaling rules and the primary-screen queries. Each query falls back to the 96-DPI
 * design when there is no GUI application or no screen, so it can run before any display exists or
 * without one.
 */
#include "YqDpiScale.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace YqDpiScale {

QScreen *PrimaryScreen() {
    // qobject_cast yields null for a core-only application or none at all, so primaryScreen is
    // only asked of a GUI application.
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr ? QGuiApplication::primaryScreen()
                                                                                    : nullptr;
}

double PrimaryDpi() {
    const QScreen *screen = PrimaryScreen();
    return screen != nullptr ? screen->logicalDotsPerInch() : kDesignDpi;
}

double PrimaryRatio() {
    return PrimaryDpi() / kDesignDpi;
}

int Size(int value, double factor) {
    // Truncates toward zero: 25 × 1.25 = 31.25 gives 31.
    return static_cast<int>(value * factor);
}

QSize Size(const QSize &size, double factor) {
    return QSize(Size(size.width(), factor), Size(size.height(), factor));
}

int Spacing(int spacing, double factor) {
    return static_cast<int>(spacing * factor);
}

int Margin(int margin, double factor) {
    // Margins round half away from zero where sizes truncate: 3 × 1.5 = 4.5 gives a margin of 5
    // but a size of 4.
    return static_cast<int>(std::lround(margin * factor));
}

QMargins Margins(const QMargins &margins, double factor) {
    return QMargins(Margin(margins.left(), factor), Margin(margins.top(), factor), Margin(margins.right(), factor),
                    Margin(margins.bottom(), factor));
}

void ScaleFixedSize(QWidget *widget, double factor) {
    // Each call multiplies the current size, so two calls with 1.5 give 2.25 times the size.
    widget->setFixedSize(Size(widget->size(), factor));
}

void ScaleLayout(QBoxLayout *layout, double factor) {
    layout->setSpacing(Spacing(layout->spacing(), factor));
    layout->setContentsMargins(Margins(layout->contentsMargins(), factor));
}

} // namespace YqDpiScale
