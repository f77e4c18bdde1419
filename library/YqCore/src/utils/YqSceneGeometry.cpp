/*
 * Computes the shared scene's layout by plain arithmetic on a canvas 1080 pixels high.
 * CameraItemRect and MainItemRect choose a grid, strip or picture-in-picture position from the
 * counts and the mode, using LandscapeGridCell, PortraitGridCell and AdjustSingleCamera. ItemCrop
 * turns a cell size and a source size into a covering crop and overlay scales, with ClampAxis
 * keeping each crop within range. MinimalCrop and CameraOverlayScale derive small adjustments. No
 * state is kept, so the functions can be called in any order.
 */
#include "YqSceneGeometry.h"

#include <algorithm>

namespace YqSceneGeometry {

namespace {

// Aspects closer than this count as equal, so float rounding between two 16:9 sizes does not
// switch the cropped axis.
constexpr float kAspectTolerance = 0.001f;
constexpr int kStripCellWidth = 320;
constexpr int kStripCellHeight = 180;
constexpr int kSingleCameraWidth = 480;
constexpr int kSingleCameraHeight = 270;

// A side's crop never wraps in the engine's unsigned crop, and the two sides
// of one axis always leave at least one pixel of the source.
void ClampAxis(int &first, int &second, unsigned size) {
    // A negative crop, for example from a source slightly narrower than its cell within
    // kAspectTolerance, becomes 0 instead of wrapping in the unsigned crop.
    first = std::max(first, 0);
    second = std::max(second, 0);
    // Example: size 100 with crops 60 and 50 sums to 110, so both become 49 and 2 pixels remain;
    // size 1 gives 0 and 0. The sum is taken in long long so that large ints cannot overflow.
    if (static_cast<long long>(first) + second >= static_cast<long long>(size)) {
        first = second = static_cast<int>((size - 1) / 2);
    }
}

} // namespace

int CanvasWidth(bool portraitLive) {
    return portraitLive ? kPortraitCanvasWidth : kLandscapeCanvasWidth;
}

void LandscapeGridCell(int count, int index, int canvasWidth, float &width, float &height, float &x, float &y) {
    const float w = static_cast<float>(canvasWidth);
    switch (count) {
    case 1:
    case 2:
    case 3:
        // Three cameras on 1920 are 640 wide and full height, at x 0, 640 and 1280.
        width = w / count;
        height = kCanvasHeight;
        x = index * width;
        y = 0;
        break;
    case 4:
        // Rows are 538 high at 0 and 540: a 2-pixel gap stays under each.
        width = w / 2;
        height = 538;
        // Indices 0 and 1 fill the top row and 2 and 3 the bottom one: index 3 sits at x 960, y
        // 540.
        x = (index < 2 ? index : index - 2) * width;
        y = index > 1 ? 540 : 0;
        break;
    case 5:
    case 6:
        width = w / 3;
        height = 538;
        x = (index < 3 ? index : index - 3) * width;
        y = index > 2 ? 540 : 0;
        break;
    // A count of 0 or above 6 writes nothing, so callers keep whatever values the outputs already
    // held.
    default:
        break;
    }
}

void PortraitGridCell(int count, int index, int canvasWidth, float &width, float &height, float &x, float &y) {
    // key packs count and index into one number, so count 5 at index 2 is 52. Three columns start
    // at 52 (count 5 from index 2, and all of count 6), two at 20 (count 2 and up), and one below
    // that.
    const int key = index + 10 * count;
    const int columns = key >= 52 ? 3 : (key >= 20 ? 2 : 1);
    width = static_cast<float>(canvasWidth) / columns;
    // The height is the full 1080 for a lone camera, 540 for a key of 30 or less (both cells of
    // two cameras and the first of three), and 270 otherwise.
    height = count <= 1 ? kCanvasHeight : (key <= 30 ? 540 : 270);
    int column = 1;
    // Example for three cameras on 608: index 0 is 304x540 at (0, 270), index 1 is 304x270 at
    // (304, 270), and index 2 is 304x270 at (304, 540).
    if (index == 0 || (count > 2 && count == 2 * index) || (count == 5 && index == 2)) {
        column = 0;
    } else if ((count >= 5 && count - index <= 1) || (count == 6 && index == 2)) {
        column = 2;
    }
    x = column * width;
    // Count 6 at index 2 is the one cell from index 2 up that stays on the 270 row, in column 2,
    // making a top row of three.
    y = (count == 1 ? 0 : 270) + (index >= 2 && !(count == 6 && index == 2) ? 270 : 0);
}

void AdjustSingleCamera(bool roundTableOff, bool cameraItem, int mode, int count, int canvasWidth, bool portraitLive,
                        float &width, float &height, float &x, float &y) {
    // Only a lone camera in a room without the round table is moved; every other case leaves the
    // outputs untouched.
    if (!roundTableOff || count != 1) {
        return;
    }
    const bool stack = mode == YqCommonDef::TOP_STRIP_VIEW || mode == YqCommonDef::PORTRAIT_STACK_VIEW;
    const bool side = mode == YqCommonDef::LEFT_STRIP_VIEW || mode == YqCommonDef::RIGHT_STRIP_VIEW;
    // The camera item becomes 480x270 in every mode, but only the modes listed below also move it;
    // stack modes centre it at the top, at x 720 on 1920.
    if (cameraItem) {
        width = kSingleCameraWidth;
        height = kSingleCameraHeight;
        if (stack) {
            x = (canvasWidth - kSingleCameraWidth) / 2;
            y = 0;
        } else if (mode == YqCommonDef::LEFT_STRIP_VIEW) {
            x = 0;
            y = 405;
        } else if (mode == YqCommonDef::RIGHT_STRIP_VIEW) {
            x = canvasWidth - kSingleCameraWidth;
            y = 405;
        }
        return;
    }
    // Below that 270-high camera the material is 1440x810 at y 270, centred at x 240 on 1920.
    if (stack) {
        width = 1440;
        height = 810;
        x = (canvasWidth - 1440) / 2;
        y = 270;
    } else if (side) {
        // Beside a side strip the material is 16:9: 1440x810 at y 135 in landscape, or 128x72 in
        // portrait. It sits at x 480, right of a left camera, or at x 0 when the camera is on the
        // right.
        width = portraitLive ? 128 : 1440;
        height = width * 9 / 16;
        x = mode == YqCommonDef::LEFT_STRIP_VIEW ? kSingleCameraWidth : 0;
        y = (kCanvasHeight - height) / 2;
    }
}

Rect CameraItemRect(const CameraCellInput &in) {
    Rect r;
    const int w = in.canvasWidth;
    if (in.sharedCount == 0) {
        if (in.portraitLive) {
            PortraitGridCell(in.count, in.index, w, r.width, r.height, r.x, r.y);
        } else {
            LandscapeGridCell(in.count, in.index, w, r.width, r.height, r.x, r.y);
        }
        return r;
    }
    if (in.pip && in.count == 1) {
        // The portrait picture-in-picture rectangle is used only when the live mode and the own
        // camera are both portrait; the chosen rectangle is returned as given.
        return in.portraitLive && in.portraitCamera ? in.portraitPip : in.landscapePip;
    }
    switch (in.mode) {
    case YqCommonDef::TOP_STRIP_VIEW:
        r.width = kStripCellWidth;
        r.height = kStripCellHeight;
        // Strip cells are centred as one block: three cameras on 1920 start at x 480, then 800 and
        // 1120.
        r.x = (w - in.count * kStripCellWidth) / 2 + in.index * kStripCellWidth;
        r.y = 0;
        break;
    case YqCommonDef::LEFT_STRIP_VIEW:
    case YqCommonDef::RIGHT_STRIP_VIEW:
        r.width = kStripCellWidth;
        r.height = kStripCellHeight;
        r.x = in.mode == YqCommonDef::LEFT_STRIP_VIEW ? 0 : w - kStripCellWidth;
        // Six cameras fill 0 to 1080 exactly; a single camera starts at 450, and
        // AdjustSingleCamera may move it.
        r.y = (kCanvasHeight - in.count * kStripCellHeight) / 2 + in.index * kStripCellHeight;
        AdjustSingleCamera(in.roundTableOff, true, in.mode, in.count, w, in.portraitLive, r.width, r.height, r.x, r.y);
        break;
    case YqCommonDef::PORTRAIT_STACK_VIEW:
        if (in.count <= 1) {
            r.width = w;
            // On 608 this gives a height of 342 (integer 9/16) at y 198, which is (1080 - 684) /
            // 2.
            r.height = w * 9 / 16;
            r.x = 0;
            r.y = (kCanvasHeight - 2 * r.height) / 2;
        } else {
            PortraitGridCell(in.count, in.index, w, r.width, r.height, r.x, r.y);
            // The grid is lifted by half of a 16:9 band, which is 171 pixels on 608.
            r.y = static_cast<float>(r.y - (w * 9 / 16) / 2.0);
        }
        break;
    default:
        break;
    }
    return r;
}

MainItemResult MainItemRect(const MainItemInput &in) {
    MainItemResult result;
    Rect &r = result.rect;
    const int w = in.canvasWidth;
    if (in.count == 0 || (in.pip && in.count == 1)) {
        if (!in.portraitLive) {
            r = Rect{0, 0, static_cast<float>(w), kCanvasHeight};
            return result;
        }
        const int cw = in.courseWidth;
        const int ch = in.courseHeight;
        // A courseware size that is not positive is no courseware: no division by it.
        const bool known = cw > 0 && ch > 0;
        // Exact 16:9 courseware, an unknown size, or no presentation falls through to the plain
        // 16:9 band.
        if (in.presentingCourse && known && 9 * cw != 16 * ch) {
            // Courseware narrower than 9:16 fits the height: 1000x2000 becomes 540 wide at x 34.
            // Otherwise it fits the width: 4:3 becomes 608x456 at y 312.
            if (16 * cw < 9 * ch) {
                r.height = kCanvasHeight;
                r.width = static_cast<float>(cw * kCanvasHeight / ch);
                r.x = (w - static_cast<int>(r.width)) / 2;
                r.y = 0;
            } else {
                r.width = w;
                r.height = static_cast<float>(ch * w / cw);
                r.x = 0;
                r.y = (kCanvasHeight - static_cast<int>(r.height)) / 2;
            }
        } else {
            r.width = w;
            r.height = w * 9 / 16;
            r.x = 0;
            r.y = (kCanvasHeight - static_cast<int>(r.height)) / 2;
        }
        // Set whenever courseWidth is non-zero, whether this client presents or not.
        result.notifyCourseRect = cw != 0;
        return result;
    }
    switch (in.mode) {
    case YqCommonDef::TOP_STRIP_VIEW:
        r.width = 1600;
        r.height = 900;
        // A 1600x900 band below the 180-high top strip, centred at x 160 on 1920.
        r.x = (w - 1600) / 2;
        r.y = 180;
        break;
    case YqCommonDef::LEFT_STRIP_VIEW:
    case YqCommonDef::RIGHT_STRIP_VIEW:
        // The material takes the width left beside the strip at 16:9: 1600x900 at y 90 on 1920, at
        // x 320 when the strip is on the left.
        r.width = static_cast<float>(w - kStripCellWidth);
        r.height = r.width * 9 / 16;
        r.x = in.mode == YqCommonDef::LEFT_STRIP_VIEW ? kStripCellWidth : 0;
        r.y = (kCanvasHeight - r.height) / 2;
        AdjustSingleCamera(in.roundTableOff, false, in.mode, in.count, w, in.portraitLive, r.width, r.height, r.x, r.y);
        break;
    case YqCommonDef::PORTRAIT_STACK_VIEW:
        r.width = w;
        r.height = static_cast<float>(w * 9 * 0.0625);
        r.x = 0;
        // 0.0625 is 1/16, so 608 gives a height of 342. Below a lone camera the band starts at
        // 540; with more cameras, (1620 - 342) / 2 - 1 gives 638.
        r.y = in.count == 1 ? 540 : (1620 - r.height) / 2 - 1;
        result.notifyCourseRect = in.presentingCourse;
        break;
    default:
        break;
    }
    return result;
}

CropResult ItemCrop(int destWidth, int destHeight, unsigned srcWidth, unsigned srcHeight, int aliveMode,
                    bool smallCell) {
    CropResult out;
    if (destWidth <= 0 || destHeight <= 0 || srcWidth == 0 || srcHeight == 0) {
        // An empty cell or an unknown source: no division, the item stays uncropped.
        out.uncropped = true;
        return out;
    }
    const float dw = static_cast<float>(destWidth);
    const float dh = static_cast<float>(destHeight);
    const float sw = static_cast<float>(srcWidth);
    const float sh = static_cast<float>(srcHeight);
    const float da = dw / dh;
    const float sa = sw / sh;
    // cropWidth is the width the source would have at full height with the cell's aspect, and
    // cropHeight the height at full width; the cropped axis loses half the excess on each side.
    // Example: a 960x540 cell with a 640x480 source takes the top/bottom branch, cropHeight is
    // 360, so top and bottom are 60.
    out.cropWidth = static_cast<int>(sh * da);
    out.cropHeight = static_cast<int>(dh * sw / dw);
    YqCommonDef::_Yq_RECT &c = out.crop;
    const auto topBottom = [&] { c.top = c.bottom = (static_cast<int>(srcHeight) - out.cropHeight) / 2; };
    const auto sides = [&] { c.left = c.right = (static_cast<int>(srcWidth) - out.cropWidth) / 2; };
    // Comparing the two aspects and the source's orientation picks one axis, and only that axis's
    // two crop fields are written. scaleA and scaleB relate the source and the cell to the 1920 or
    // 1080 canvas side along it.
    if (destWidth > destHeight) {
        if (srcWidth > srcHeight && !(da - sa > kAspectTolerance)) {
            sides();
            out.scaleA = sh / 1080;
            out.scaleB = 1080 / dh;
        } else {
            topBottom();
            out.scaleA = sw / 1920;
            out.scaleB = 1920 / dw;
        }
    } else {
        if (srcWidth <= srcHeight && da - sa > kAspectTolerance) {
            topBottom();
            out.scaleA = sw / 1920;
            out.scaleB = 1920 / dw;
            // With aliveMode 0, the scale is taken against the cell width instead of the canvas
            // width.
            if (aliveMode == 0) {
                out.scaleA = sw / dw;
                out.scaleB = 1;
            }
        } else {
            sides();
            out.scaleA = sh / 1080;
            out.scaleB = 1080 / dh;
        }
        // In portrait live mode the scales are recomputed from the crop itself, whichever axis was
        // cropped: from cropHeight for an upright source in a small cell, and from cropWidth
        // otherwise.
        if (aliveMode == 1) {
            if (srcWidth < srcHeight && smallCell) {
                out.scaleA = out.cropHeight / 1080.0f;
                out.scaleB = 1080 / dh;
            } else {
                out.scaleA = out.cropWidth / 1920.0f;
                out.scaleB = 1920 / dw;
            }
        }
    }
    // Both axes are clamped, so the axis that was not cropped is also kept at 0 or above and
    // leaves part of the source.
    ClampAxis(c.left, c.right, srcWidth);
    ClampAxis(c.top, c.bottom, srcHeight);
    return out;
}

YqCommonDef::_Yq_RECT MinimalCrop(const YqCommonDef::_Yq_RECT &crop) {
    YqCommonDef::_Yq_RECT out = crop;
    // A non-zero left marks a horizontal crop: left and right become 1 and top and bottom stay as
    // they are. Otherwise top and bottom become 1. {left 40, right 40, top 0, bottom 0} gives {1,
    // 1, 0, 0}.
    if (crop.left != 0) {
        out.left = out.right = 1;
    } else {
        out.top = out.bottom = 1;
    }
    return out;
}

OverlayScale CameraOverlayScale(bool portraitLive, int count, bool smallCell, int previewLayoutMode,
                                bool portraitCamera) {
    // Portrait live with several cameras: small cells get font width 153 at 0.84, and other cells
    // get 230 at 1.0.
    if (portraitLive && count > 1) {
        return smallCell ? OverlayScale{153, 0.84f} : OverlayScale{230, 1.0f};
    }
    if (portraitLive) {
        if (previewLayoutMode == YqCommonDef::PIP_VIEW && portraitCamera) {
            return OverlayScale{153, 0.77f};
        }
        return OverlayScale{446, 1.0f};
    }
    // Landscape returns a font width of 0, which keeps the overlay's own width.
    return OverlayScale{0, 1.0f};
}

} // namespace YqSceneGeometry
