#pragma once

// Whether a compositing manager draws the windows of the screen the
// application runs on.
namespace YqCompositionProbe {

// 1 when a compositing manager owns the screen's "_NET_WM_CM_S<n>" selection,
// otherwise 0 (also without an X display, e.g. offscreen).
int IsCompositionEnabled();

} // namespace YqCompositionProbe
