#pragma once

#include "YqCommonDef.h"
#include "YqCoreExport.h"

// The geometry of the shared scene's layout as pure functions of the counts,
// the canvas width, the layout mode and the flags the layout pass reads. The
// scene manager feeds them from its lists, the cache and the preview logic;
// nothing here touches the engine or a cache. Rectangles are in float canvas
// pixels; the engine gets them truncated toward zero.
namespace YqSceneGeometry {

constexpr int kCanvasHeight = 1080;
constexpr int kLandscapeCanvasWidth = 1920;
constexpr int kPortraitCanvasWidth = 608;

struct YQCORE_API Rect {
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

// The canvas width: 608 in portrait live mode, 1920 otherwise.
YQCORE_API int CanvasWidth(bool portraitLive);

// Cameras filling a landscape canvas: one row for up to three, two rows of
// 538 pixels for four to six. Other counts leave the outputs as they are.
YQCORE_API void LandscapeGridCell(int count, int index, int canvasWidth, float &width, float &height, float &x,
                                  float &y);

// Cameras filling a portrait canvas, up to three columns and three rows.
YQCORE_API void PortraitGridCell(int count, int index, int canvasWidth, float &width, float &height, float &x,
                                 float &y);

// The special places of a lone camera, and of the material beside it, in a
// room without the round table (strips 2, 3, 4 and the portrait stack).
YQCORE_API void AdjustSingleCamera(bool roundTableOff, bool cameraItem, int mode, int count, int canvasWidth,
                                   bool portraitLive, float &width, float &height, float &x, float &y);

// What the camera-item rectangle depends on.
struct YQCORE_API CameraCellInput {
    int count = 0;       // camera-list entries
    int index = 0;       // this item's grid index
    int sharedCount = 0; // shared-list entries
    int canvasWidth = kLandscapeCanvasWidth;
    bool portraitLive = false;
    bool pip = false;            // camera picture-in-picture on
    bool portraitCamera = false; // the own camera is held upright
    int mode = YqCommonDef::TOP_STRIP_VIEW;
    bool roundTableOff = false;
    Rect landscapePip;
    Rect portraitPip;
};

YQCORE_API Rect CameraItemRect(const CameraCellInput &in);

// What the main (shared material) rectangle depends on.
struct YQCORE_API MainItemInput {
    int count = 0; // camera-list entries
    int canvasWidth = kLandscapeCanvasWidth;
    bool portraitLive = false;
    bool pip = false;
    int mode = YqCommonDef::TOP_STRIP_VIEW;
    bool roundTableOff = false;
    bool presentingCourse = false; // this client presents courseware
    int courseWidth = 0;
    int courseHeight = 0;
};

struct YQCORE_API MainItemResult {
    Rect rect;
    bool notifyCourseRect = false; // the courseware panel must follow the new rectangle
};

YQCORE_API MainItemResult MainItemRect(const MainItemInput &in);

// The crop that makes a source cover its cell (keeping its aspect), and the
// two scales of the camera overlay that go with it.
struct YQCORE_API CropResult {
    YqCommonDef::_Yq_RECT crop;
    float scaleA = 1;
    float scaleB = 1;
    int cropWidth = 0;
    int cropHeight = 0;
    bool uncropped = false; // an empty cell or an unknown source size: nothing computed
};

// aliveMode is the room's "nAliveMode" value as read (1 portrait live).
YQCORE_API CropResult ItemCrop(int destWidth, int destHeight, unsigned srcWidth, unsigned srcHeight, int aliveMode,
                               bool smallCell);

// The crop of the pass with the minimal-crop flag in portrait live mode:
// the cropped axis keeps a 1-pixel crop.
YQCORE_API YqCommonDef::_Yq_RECT MinimalCrop(const YqCommonDef::_Yq_RECT &crop);

// Font width and zoom factor of a camera's overlay; a font width of 0 leaves
// the overlay's own (210).
struct YQCORE_API OverlayScale {
    int fontSizeW = 0;
    float factor = 1;
};

YQCORE_API OverlayScale CameraOverlayScale(bool portraitLive, int count, bool smallCell, int previewLayoutMode,
                                           bool portraitCamera);

} // namespace YqSceneGeometry
