#pragma once

// Shared set-up of the widget kit tests: one QApplication per test program
// (offscreen by default, see the test main), the screen's DPI ratio and pixel
// checks on grabbed images.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QDesktopServices>
#include <QImage>
#include <QObject>
#include <QScreen>
#include <QWidget>

namespace yqtest {

inline QApplication *EnsureWidgetApp() {
    static int argc = 1;
    static char name[] = "yqwidgets";
    static char *argv[] = {name, nullptr};
    if (QApplication::instance() == nullptr) {
        static QApplication app(argc, argv);
        // No widget opens links; should one try, the call reaches this sink,
        // which has no such slot, and no program is started.
        static QObject urlSink;
        for (const char *scheme : {"http", "https", "file"}) {
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &urlSink, "openUrl");
        }
    }
    return qApp;
}

// The ratio every widget of the kit is built for: the primary screen's DPI / 96.
inline double ScreenRatio() {
    return QGuiApplication::primaryScreen()->logicalDotsPerInch() / 96.0;
}

inline bool IsPlatform(const char *name) {
    return QGuiApplication::platformName() == QLatin1String(name);
}

// Whether the pixel is the given colour, allowing for a little blending.
inline bool IsColour(const QImage &image, int x, int y, const QColor &colour) {
    const QColor pixel = image.pixelColor(x, y);
    return std::abs(pixel.red() - colour.red()) < 16 && std::abs(pixel.green() - colour.green()) < 16 &&
           std::abs(pixel.blue() - colour.blue()) < 16;
}

// Rows of the image that hold at least one pixel of the colour.
inline std::vector<int> RowsWithColour(const QImage &image, const QColor &colour) {
    std::vector<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (IsColour(image, x, y, colour)) {
                rows.push_back(y);
                break;
            }
        }
    }
    return rows;
}

// The widget drawn into a transparent image without its window background,
// so that the alpha of its own painting is kept.
inline QImage RenderTransparent(QWidget &widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

class WidgetTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureWidgetApp(); }
};

} // namespace yqtest
