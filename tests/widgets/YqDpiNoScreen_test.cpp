// The DPI state of a widget made where there is no screen to read (no GUI
// application): design ratio, empty screen area, no task bar.

#include "YqDPIBase.h"
#include "YqDpiScale.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

class DpiProbe : public YqDPIBase {
public:
    void onDotsPerInchChanged(double) override {}
};

TEST(DpiNoScreenTest, RatioIsOneAndScreenAreaEmpty) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    DpiProbe probe;
    EXPECT_EQ(probe.currentRatio, 1.0);
    EXPECT_EQ(probe.getCurrrentScalePreScale(), 1.0);
    EXPECT_EQ(YqDpiScale::PrimaryScreen(), nullptr);

    probe.baseWidth = 100;
    probe.baseHeight = 40;
    EXPECT_EQ(probe.autoTranslatedSizeFromDpi(), QSize(100, 40));
    EXPECT_EQ(probe.adaptScreenSizeByCurrentDpi(0, 0, 144.0), QSize(0, 0));
    EXPECT_EQ(probe.getSystemBarHeight(), 0);
    EXPECT_EQ(probe.getScaleFromPreScale(144.0), 1.5);
}

} // namespace
