#pragma once

#include <QRegion>

// Clips a native X window to a region with the SHAPE extension, through a
// connection of its own (the shape lives on the server, so any client may
// set it).
class XWindowShape {
public:
    // An empty region removes the shape. Qt's rectangles map unchanged:
    // their width and height already count the right and bottom edges.
    static void Apply(unsigned long window, const QRegion &region);
};
