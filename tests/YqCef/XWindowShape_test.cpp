// Window masks through the X SHAPE extension: Qt rectangles unchanged, an
// empty region removing the shape.
#include "XWindowShape.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <memory>
#include <vector>

namespace {

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};

std::vector<QRect> BoundingRects(Display *display, Window window) {
    int count = 0;
    int ordering = 0;
    XRectangle *rects = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
    std::vector<QRect> result;
    for (int i = 0; i < count; ++i) {
        result.emplace_back(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    }
    XFree(rects);
    return result;
}

bool Shaped(Display *display, Window window) {
    Bool bounding = False;
    Bool clip = False;
    int x = 0, y = 0, cx = 0, cy = 0;
    unsigned w = 0, h = 0, cw = 0, ch = 0;
    XShapeQueryExtents(display, window, &bounding, &x, &y, &w, &h, &clip, &cx, &cy, &cw, &ch);
    return bounding != False;
}

} // namespace

TEST(XWindowShape, RectanglesMapUnchangedAndEmptyRemovesTheShape) {
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (display == nullptr) {
        GTEST_SKIP() << "no X display";
    }
    Display *dpy = display.get();
    const Window window = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 200, 100, 0, 0, 0);
    XSync(dpy, False);

    const QRect first(0, 0, 60, 40);
    const QRect second(100, 50, 30, 20);
    XWindowShape::Apply(window, QRegion(first) + QRegion(second));
    ASSERT_TRUE(Shaped(dpy, window));
    const std::vector<QRect> rects = BoundingRects(dpy, window);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], first);
    EXPECT_EQ(rects[1], second);

    XWindowShape::Apply(window, QRegion());
    EXPECT_FALSE(Shaped(dpy, window));

    // A window that is gone is no reason to end the program.
    XDestroyWindow(dpy, window);
    XSync(dpy, False);
    XWindowShape::Apply(window, QRegion(first));
}
