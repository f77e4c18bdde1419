#pragma once

#include "TesselConstants.h"

#include <obs.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>
#include <vector>

enum class TesselObjectType : int { Image = 0, Font = 1, Pattern = 2, SolidColor = 3 };

// The glyph strip every text object renders into.
constexpr int kTesselStripWidth = 1280;
constexpr int kTesselStripHeight = 256;

// One drawable object of the rule configuration. Textures and buffers are
// made and freed inside the graphics context.
struct TesselObject {
    TesselObject() = default;
    ~TesselObject();
    TesselObject(const TesselObject &) = delete;
    TesselObject &operator=(const TesselObject &) = delete;

    std::string name;
    TesselObjectType type = TesselObjectType::Image;
    int level = 0;
    bool display = false;
    TesselPos pos;
    std::string layout;
    TesselColor color;

    // image
    TesselText path; // full file path (image) or font file (font)
    TesselText format;
    TesselText geometry;
    int imageWidth = 0;
    int imageHeight = 0;

    // font
    int size = 0;
    TesselText text;
    TesselText align;
    FT_Face face = nullptr;
    std::vector<uint8_t> strip; // 1280 x 256 RGBA
    std::u16string filtered;
    int maxTop = 0;
    int maxDescent = 0;
    float fracW = 0.0f;
    float fracH = 0.0f;
    int drawnWidth = 0;
    int textHeight = 0;

    // pattern
    int32_t borderRadius = 0;
    std::vector<uint8_t> pixels;

    gs_texture_t *texture = nullptr;
    gs_vertbuffer_t *vbuf = nullptr;

    // The value a property name addresses (the configuration's property
    // table); location null when it does not resolve.
    TesselValueRef Find(const std::string &property);
};

using TesselObjectPtr = std::unique_ptr<TesselObject>;

// Reads one object description; null (logged) when it is refused. The
// image folder is where image names resolve.
TesselObjectPtr TesselObjectNew(const char *name, obs_data_t *description, const std::string &imageFolder);

// Texture work; each enters the graphics context itself. A rebuild answers
// false when the object has to be dropped: its pixels could not be had.
bool TesselRebuild(TesselObject &object);
void TesselFreeGraphics(TesselObject &object);

// Fills a pattern's pixels. False, logged as "[tessel] Failed to malloc ...",
// when a side passes maxSide (the device's largest texture) or the memory is
// not there; the pixels are then empty.
bool TesselPatternAlloc(TesselObject &object, int maxSide);

// Draws a visible object into a picture of width x height.
void TesselDraw(TesselObject &object, float width, float height);

// The anchor table: the box of pos placed by layout in a W x H picture.
struct TesselBox {
    float left;
    float top;
    float width;
    float height;
};
TesselBox TesselAnchor(const std::string &layout, const TesselPos &pos, float width, float height);
