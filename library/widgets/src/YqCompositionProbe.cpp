#include "YqCompositionProbe.h"

#include <QGuiApplication>

#include <X11/Xlib.h>

#include <string>

namespace {

// One connection for the life of the process, opened on first use; the
// static's initialisation is thread-safe.
Display *SharedDisplay() {
    static Display *const display = XOpenDisplay(nullptr);
    return display;
}

bool OnXServer() {
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

} // namespace

namespace YqCompositionProbe {

int IsCompositionEnabled() {
    if (!OnXServer()) {
        return 0;
    }
    Display *display = SharedDisplay();
    if (display == nullptr) {
        return 0;
    }
    const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
    const Atom selection = XInternAtom(display, name.c_str(), False);
    return XGetSelectionOwner(display, selection) != None ? 1 : 0;
}

} // namespace YqCompositionProbe
