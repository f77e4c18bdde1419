/*
 * Sets the bounding shape of a native X window from a QRegion, over one Xlib connection shared by
 * the whole process and opened on first use. Apply first checks for the SHAPE extension. It then
 * installs an error handler that ignores errors, clears or sets the shape, and syncs before the
 * previous handler comes back.
 */
#include "XWindowShape.h"

#include <QtGlobal>

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <memory>
#include <mutex>
#include <vector>

namespace {

struct DisplayCloser {
    void operator()(Display *display) const { XCloseDisplay(display); }
};

// One connection for the process, opened on first use; null without X.
Display *ShapeDisplay() {
    static std::once_flag once;
    static std::unique_ptr<Display, DisplayCloser> display;
    // If opening fails, the connection stays null for the rest of the process; call_once doesn't
    // try again.
    std::call_once(once, [] { display.reset(XOpenDisplay(nullptr)); });
    return display.get();
}

bool HasShape(Display *display) {
    int eventBase = 0;
    int errorBase = 0;
    return display != nullptr && XShapeQueryExtension(display, &eventBase, &errorBase) != 0;
}

// A window that went away meanwhile must not end the process the way
// Xlib's default handler does.
int IgnoreXError(Display *, XErrorEvent *) {
    return 0;
}

class ScopedErrorHandler {
public:
    ScopedErrorHandler() : m_previous(XSetErrorHandler(&IgnoreXError)) {}
    ~ScopedErrorHandler() { XSetErrorHandler(m_previous); }
    ScopedErrorHandler(const ScopedErrorHandler &) = delete;
    ScopedErrorHandler &operator=(const ScopedErrorHandler &) = delete;

private:
    XErrorHandler m_previous;
};

} // namespace

void XWindowShape::Apply(unsigned long window, const QRegion &region) {
    Display *display = ShapeDisplay();
    if (!HasShape(display)) {
        qWarning("Error combining HRGNs.");
        return;
    }
    // XSetErrorHandler acts on the whole process, so the ignoring handler covers every connection
    // until this guard is destroyed.
    const ScopedErrorHandler errors;
    if (region.isEmpty()) {
        // A None mask with ShapeSet removes the bounding shape, so the whole window shows again.
        XShapeCombineMask(display, window, ShapeBounding, 0, 0, None, ShapeSet);
        // The sync makes errors for these requests arrive while the ignoring handler is still
        // installed.
        XSync(display, False);
        return;
    }
    std::vector<XRectangle> rects;
    for (const QRect &rect : region) {
        rects.push_back(XRectangle{static_cast<short>(rect.x()), static_cast<short>(rect.y()),
                                   static_cast<unsigned short>(rect.width()),
                                   static_cast<unsigned short>(rect.height())});
    }
    // The offsets are 0, 0, so the rectangles are taken as window coordinates.
    XShapeCombineRectangles(display, window, ShapeBounding, 0, 0, rects.data(), static_cast<int>(rects.size()),
                            ShapeSet, Unsorted);
    XSync(display, False);
}
