/*
 * Turns object descriptions of the rule configuration into TesselObject records, makes and frees
 * their textures, resolves property names to the values rules read and write, and draws objects
 * into a picture. TesselObjectNew reads and checks a description by its type and refuses it with a
 * log line. TesselRebuild then makes the pixels and uploads them, entering the graphics context
 * itself. TesselDraw places the box with TesselAnchor and draws two triangles from a six-point
 * buffer.
 */
#include "TesselObject.h"

#include "TesselMask.h"
#include "TesselText.h"
#include "YqPluginLog.h"

#include <dlfcn.h>
#include <graphics/image-file.h>
#include <graphics/vec2.h>
#include <graphics/vec3.h>
#include <graphics/vec4.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <new>

namespace {

constexpr size_t kMaxPath = 255;

TesselText ReadText(obs_data_t *d, const char *key) {
    return std::string(obs_data_get_string(d, key));
}

// Returns false and leaves pos untouched when there is no pos object, and each field is cut to
// int. The fetched object is released because the getter hands out a reference.
bool ReadPos(obs_data_t *d, TesselPos &pos) {
    obs_data_t *p = obs_data_get_obj(d, "pos");
    if (p == nullptr) {
        return false;
    }
    pos = {int(obs_data_get_int(p, "x")), int(obs_data_get_int(p, "y")), int(obs_data_get_int(p, "w")),
           int(obs_data_get_int(p, "h"))};
    obs_data_release(p);
    return true;
}

bool ReadColor(obs_data_t *d, TesselColor &color) {
    obs_data_t *c = obs_data_get_obj(d, "color");
    if (c == nullptr) {
        return false;
    }
    color = {uint8_t(obs_data_get_int(c, "R")), uint8_t(obs_data_get_int(c, "G")), uint8_t(obs_data_get_int(c, "B")),
             uint8_t(obs_data_get_int(c, "A"))};
    obs_data_release(c);
    return true;
}

void ReadCommon(obs_data_t *d, TesselObject &o) {
    o.display = std::strcmp(obs_data_get_string(d, "display"), "visible") == 0;
    o.level = int(obs_data_get_int(d, "level"));
}

// Six zeroed points with one set of two-component texture coordinates, made dynamic because Quad
// rewrites and flushes them before every draw. Must run inside the graphics context; a null result
// is logged and returned.
gs_vertbuffer_t *NewQuadBuffer() {
    gs_vb_data *vbd = gs_vbdata_create();
    vbd->num = 6;
    vbd->points = static_cast<vec3 *>(bzalloc(sizeof(vec3) * 6));
    vbd->num_tex = 1;
    vbd->tvarray = static_cast<gs_tvertarray *>(bzalloc(sizeof(gs_tvertarray)));
    vbd->tvarray[0].width = 2;
    vbd->tvarray[0].array = bzalloc(sizeof(vec2) * 6);
    gs_vertbuffer_t *vb = gs_vertexbuffer_create(vbd, GS_DYNAMIC);
    if (vb == nullptr) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Couldn't create vertex buffer.");
    }
    return vb;
}

// Image names are plain file names inside the image folder.
bool JoinImagePath(const std::string &folder, const std::string &name, TesselText &out) {
    // An empty name gives an empty path, which LoadImage skips. Names with a slash or a double dot
    // are refused, so the result names a file directly in the folder. The folder is prefixed as is
    // and needs its own trailing separator: /img/ and a.png give /img/a.png.
    if (name.empty()) {
        out = std::string();
        return true;
    }
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] image path(%s) must be a file name", name.c_str());
        return false;
    }
    const std::string joined = folder + name;
    if (joined.size() > kMaxPath) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] image path(%s) is too long", name.c_str());
        return false;
    }
    out = joined;
    return true;
}

// The path is checked first, so a refused name fails before anything else is read.
bool NewImage(const char *name, obs_data_t *d, const std::string &folder, TesselObject &o) {
    if (!JoinImagePath(folder, obs_data_get_string(d, "path"), o.path)) {
        return false;
    }
    o.format = ReadText(d, "format");
    o.geometry = ReadText(d, "geometry");
    ReadCommon(d, o);
    if (!ReadPos(d, o.pos)) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] image object(%s) must have pos", name);
        return false;
    }
    o.layout = obs_data_get_string(d, "layout");
    return true;
}

// An empty path falls back to the system font. A size under 1 is refused before the face is
// opened.
bool NewFont(const char *name, obs_data_t *d, TesselObject &o) {
    std::string path = obs_data_get_string(d, "path");
    if (path.empty()) {
        path = TesselSystemFont();
        if (path.empty()) {
            YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Failed to find system fonts");
            return false;
        }
    }
    o.path = path;
    o.size = int(obs_data_get_int(d, "size"));
    if (o.size <= 0) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] font object(%s) size must larger than 0", name);
        return false;
    }
    o.text = ReadText(d, "text");
    ReadCommon(d, o);
    if (!ReadColor(d, o.color)) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] font object(%s) must have color", name);
        return false;
    }
    if (!ReadPos(d, o.pos)) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] font object(%s) must have pos", name);
        return false;
    }
    o.align = ReadText(d, "align");
    o.layout = obs_data_get_string(d, "layout");
    FT_Error error = FT_Err_Invalid_Library_Handle;
    if (TesselFreeTypeAcquire() != nullptr) {
        error = TesselFreeTypeNewFace(path, &o.face);
        TesselFreeTypeRelease(); // the object list holds the library
    }
    if (error != 0) {
        o.face = nullptr;
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] failed to load font(%s)", path.c_str());
        return false;
    }
    // A zeroed strip of 1280 x 256 x 4 = 1,310,720 bytes, made once per object; TesselRebuild
    // fills it before each upload.
    o.strip.assign(size_t(kTesselStripWidth) * kTesselStripHeight * 4, 0);
    return true;
}

bool NewPattern(const char *name, obs_data_t *d, TesselObject &o) {
    ReadCommon(d, o);
    o.geometry = ReadText(d, "geometry");
    obs_data_t *property = obs_data_get_obj(d, "property");
    if (property == nullptr) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] pattern object(%s) must have property", name);
        return false;
    }
    // Any geometry other than round_rect gives radius 0, square corners. The dereference is sound
    // because ReadText never leaves geometry absent.
    o.borderRadius = *o.geometry == "round_rect" ? int32_t(obs_data_get_int(property, "border_radius")) : 0;
    obs_data_release(property);
    if (!ReadColor(d, o.color)) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] pattern object(%s) must have color", name);
        return false;
    }
    if (!ReadPos(d, o.pos)) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] pattern object(%s) must have pos", name);
        return false;
    }
    o.layout = obs_data_get_string(d, "layout");
    return true;
}

// The buffer is made here because TesselRebuild returns at once for solid colours. Without a
// running engine there is no buffer, and TesselDraw never draws the object.
bool NewSolid(const char *name, obs_data_t *d, TesselObject &o) {
    if (obs_initialized()) {
        obs_enter_graphics();
        o.vbuf = NewQuadBuffer();
        obs_leave_graphics();
    }
    ReadCommon(d, o);
    if (!ReadColor(d, o.color)) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] solid color object(%s) must have color", name);
        return false;
    }
    if (!ReadPos(d, o.pos)) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] solid color object(%s) must have pos", name);
        return false;
    }
    o.layout = obs_data_get_string(d, "layout");
    return true;
}

// Only regular local files reach the decoder: no address, device or pipe.
bool LoadablePath(const std::string &path) {
    if (path.find("://") != std::string::npos) {
        return false;
    }
    struct stat st = {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Runs inside the graphics context from TesselRebuild, after the old texture was freed. An empty
// path leaves no texture and no buffer, so nothing is drawn.
void LoadImage(TesselObject &o) {
    if (!o.path || o.path->empty()) {
        return;
    }
    gs_image_file3_t image = {};
    if (LoadablePath(*o.path)) {
        gs_image_file3_init(&image, o.path->c_str(), GS_IMAGE_ALPHA_PREMULTIPLY);
    }
    // A path LoadablePath refuses leaves the image zeroed, so the loaded test fails and is logged
    // like a decode failure.
    const gs_image_file_t &file = image.image2.image;
    if (!file.loaded || file.texture_data == nullptr || file.cx == 0 || file.cy == 0) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] load image(%s) failed!", o.path->c_str());
        gs_image_file3_free(&image);
        return;
    }
    int w = int(file.cx);
    int h = int(file.cy);
    std::vector<uint8_t> pixels(file.texture_data, file.texture_data + size_t(w) * h * 4);
    const gs_color_format format = file.format;
    gs_image_file3_free(&image);
    // Round crops to the centred square, then masks it to a circle: 640 x 480 becomes 480 x 480
    // with radius 240.
    if (o.geometry && *o.geometry == "round") {
        TesselCropSquare(pixels, w, h);
        TesselCircleMask(pixels, w);
    }
    o.imageWidth = w;
    o.imageHeight = h;
    const uint8_t *data = pixels.data();
    o.texture = gs_texture_create(uint32_t(w), uint32_t(h), format, 1, &data, 0);
    o.vbuf = NewQuadBuffer();
    if (o.texture == nullptr || o.vbuf == nullptr) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Failed to create image vbuf");
    }
}

// The largest texture side the graphics device takes, asked once inside the
// graphics context (the engine draws through GL with its context current).
// Without an answer, the common limit of current devices.
int MaxTextureSide() {
    constexpr int kFallback = 16384;
    constexpr unsigned kGlMaxTextureSize = 0x0D33;
    // Zero means not asked yet. Once found, the side is stored, and later calls on any thread
    // return it without a lookup.
    static std::atomic<int> cached{0};
    int side = cached.load();
    if (side > 0) {
        return side;
    }
    side = 0;
    // RTLD_NOLOAD only finds an EGL library the process already has, so nothing new is loaded.
    // Without one, no query is made and the fallback is used.
    if (void *egl = dlopen("libEGL.so.1", RTLD_LAZY | RTLD_NOLOAD)) {
        using GetProc = void (*(*)(const char *))();
        using GetIntegerv = void (*)(unsigned, int *);
        const auto getProc = reinterpret_cast<GetProc>(dlsym(egl, "eglGetProcAddress"));
        const auto getIntegerv = getProc != nullptr ? reinterpret_cast<GetIntegerv>(getProc("glGetIntegerv")) : nullptr;
        if (getIntegerv != nullptr) {
            getIntegerv(kGlMaxTextureSize, &side);
        }
        dlclose(egl);
    }
    side = side > 0 ? side : kFallback;
    cached = side;
    return side;
}

// A side under 1 leaves no texture or buffer but keeps the pattern. Only a failed allocation sets
// dropped.
void RenewPattern(TesselObject &o, bool &dropped) {
    o.pixels.clear();
    if (o.pos.w < 1 || o.pos.h < 1) {
        return;
    }
    if (!TesselPatternAlloc(o, MaxTextureSide())) {
        dropped = true;
        return;
    }
    const uint8_t *data = o.pixels.data();
    o.texture = gs_texture_create(uint32_t(o.pos.w), uint32_t(o.pos.h), GS_RGBA, 1, &data, 0);
    o.vbuf = NewQuadBuffer();
    if (o.texture == nullptr || o.vbuf == nullptr) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Failed to create pattern tex or vbuf");
    }
}

// The strip is filled before the graphics context is entered; only the
// upload happens inside it.
void UploadFont(TesselObject &o) {
    // The texture always has the whole strip's size; TesselDraw samples only the used part through
    // fracW and fracH.
    const uint8_t *data = o.strip.data();
    o.texture = gs_texture_create(kTesselStripWidth, kTesselStripHeight, GS_RGBA, 1, &data, 0);
    o.vbuf = NewQuadBuffer();
    if (o.texture == nullptr || o.vbuf == nullptr) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Failed to create font tex or vbuf");
    }
}

void FreeTextures(TesselObject &o) {
    gs_texture_destroy(o.texture);
    o.texture = nullptr;
    gs_vertexbuffer_destroy(o.vbuf);
    o.vbuf = nullptr;
}

// Rewrites the points as the triangles (l,t) (r,t) (l,b) and (l,b) (r,t) (r,b). u and v are the
// largest texture coordinates: 1 and 1 map the whole texture, and 0.5 and 0.25 its top-left half
// width and quarter height.
void Quad(gs_vertbuffer_t *vb, const TesselBox &box, float u, float v) {
    gs_vb_data *d = gs_vertexbuffer_get_data(vb);
    const float l = box.left;
    const float t = box.top;
    const float r = box.left + box.width;
    const float b = box.top + box.height;
    const float xs[6] = {l, r, l, l, r, r};
    const float ys[6] = {t, t, b, b, t, b};
    const float us[6] = {0, u, 0, 0, u, u};
    const float vs[6] = {0, 0, v, v, 0, v};
    auto *tv = static_cast<vec2 *>(d->tvarray[0].array);
    for (int i = 0; i < 6; ++i) {
        vec3_set(&d->points[i], xs[i], ys[i], 0.0f);
        vec2_set(&tv[i], us[i], vs[i]);
    }
    gs_vertexbuffer_flush(vb);
}

void DrawTextured(gs_vertbuffer_t *vb, gs_texture_t *tex, const TesselBox &box, float u, float v) {
    gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_BILINEAR_LOWRES);
    Quad(vb, box, u, v);
    gs_load_vertexbuffer(vb);
    gs_load_indexbuffer(nullptr);
    gs_effect_set_texture_srgb(gs_effect_get_param_by_name(effect, "image"), tex);
    while (gs_effect_loop(effect, "Draw")) {
        gs_draw(GS_TRIS, 0, 6);
    }
}

void DrawSolid(TesselObject &o, const TesselBox &box) {
    gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_SOLID);
    Quad(o.vbuf, box, 0, 0);
    gs_load_vertexbuffer(o.vbuf);
    gs_load_indexbuffer(nullptr);
    // The framebuffer converts to sRGB, so the configured colour goes in linear.
    vec4 color;
    // Packs R in the lowest byte up to A in the highest: r 255, g 0, b 0, a 128 gives 0x800000FF.
    vec4_from_rgba_srgb(&color, uint32_t(o.color.r) | uint32_t(o.color.g) << 8 | uint32_t(o.color.b) << 16 |
                                    uint32_t(o.color.a) << 24);
    gs_effect_set_vec4(gs_effect_get_param_by_name(effect, "color"), &color);
    while (gs_effect_loop(effect, "Solid")) {
        gs_draw(GS_TRIS, 0, 6);
    }
}

TesselValueRef Ref(TesselKind kind, void *location) {
    return {kind, location};
}

// The four exact names give an Int reference to their field. Any other name starting with pos.,
// such as pos.z, refers to the whole record as Pos. Names without that prefix, pos alone included,
// do not resolve.
TesselValueRef PosRef(TesselPos &pos, const std::string &p) {
    static const std::pair<const char *, int TesselPos::*> fields[] = {
        {"pos.x", &TesselPos::x}, {"pos.y", &TesselPos::y}, {"pos.w", &TesselPos::w}, {"pos.h", &TesselPos::h}};
    for (const auto &f : fields) {
        if (p == f.first) {
            return Ref(TesselKind::Int, &(pos.*f.second));
        }
    }
    if (p.rfind("pos.", 0) == 0) {
        return Ref(TesselKind::Pos, &pos);
    }
    return Ref(TesselKind::Int, nullptr);
}

// Works the same way with Byte references. Names are case-sensitive, so color.r falls into the
// prefix case and refers to the whole record.
TesselValueRef ColorRef(TesselColor &color, const std::string &p) {
    static const std::pair<const char *, uint8_t TesselColor::*> fields[] = {{"color.R", &TesselColor::r},
                                                                             {"color.G", &TesselColor::g},
                                                                             {"color.B", &TesselColor::b},
                                                                             {"color.A", &TesselColor::a}};
    for (const auto &f : fields) {
        if (p == f.first) {
            return Ref(TesselKind::Byte, &(color.*f.second));
        }
    }
    if (p.rfind("color.", 0) == 0) {
        return Ref(TesselKind::Color, &color);
    }
    return Ref(TesselKind::Int, nullptr);
}

} // namespace

// Only the face is let go here; textures and buffers need the graphics context and are freed by
// TesselFreeGraphics.
TesselObject::~TesselObject() {
    if (face != nullptr) {
        TesselFreeTypeDoneFace(face);
    }
}

// Position names are tried first for every type, and PosRef takes every name starting with pos. An
// image resolves only path and geometry. Fonts, patterns and solid colours fall back to colour
// names.
TesselValueRef TesselObject::Find(const std::string &p) {
    TesselValueRef r = PosRef(pos, p);
    if (r.location != nullptr) {
        return r;
    }
    switch (type) {
    case TesselObjectType::Image:
        if (p == "path") {
            return Ref(TesselKind::Text, &path);
        }
        if (p == "geometry") {
            return Ref(TesselKind::Text, &geometry);
        }
        break;
    case TesselObjectType::Font:
        if (p == "text") {
            return Ref(TesselKind::Text, &text);
        }
        if (p == "align") {
            return Ref(TesselKind::Text, &align);
        }
        if (p == "size") {
            return Ref(TesselKind::Int, &size);
        }
        return ColorRef(color, p);
    case TesselObjectType::Pattern:
        if (p == "property.border_radius") {
            return Ref(TesselKind::Int, &borderRadius);
        }
        return ColorRef(color, p);
    case TesselObjectType::SolidColor:
        return ColorRef(color, p);
    }
    return Ref(TesselKind::Int, nullptr);
}

TesselObjectPtr TesselObjectNew(const char *name, obs_data_t *d, const std::string &imageFolder) {
    static const std::pair<const char *, TesselObjectType> types[] = {{"image", TesselObjectType::Image},
                                                                      {"font", TesselObjectType::Font},
                                                                      {"pattern", TesselObjectType::Pattern},
                                                                      {"solid_color", TesselObjectType::SolidColor}};
    const char *typeName = obs_data_get_string(d, "type");
    auto o = std::make_unique<TesselObject>();
    o->name = name;
    bool known = false;
    for (const auto &t : types) {
        if (std::strcmp(typeName, t.first) == 0) {
            o->type = t.second;
            known = true;
        }
    }
    if (!known) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] object item type is invalid");
        return nullptr;
    }
    bool ok = false;
    switch (o->type) {
    case TesselObjectType::Image:
        ok = NewImage(name, d, imageFolder, *o);
        break;
    case TesselObjectType::Font:
        ok = NewFont(name, d, *o);
        break;
    case TesselObjectType::Pattern:
        ok = NewPattern(name, d, *o);
        break;
    case TesselObjectType::SolidColor:
        ok = NewSolid(name, d, *o);
        break;
    }
    if (!ok) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Failed to create (%s) object!", name);
        // A refused solid colour may already hold a quad buffer, so graphics are freed before the
        // pointer deletes the object.
        TesselFreeGraphics(*o);
        return nullptr;
    }
    return o;
}

// Sides are checked before any memory is asked for, so a 20000 x 10 pattern with maxSide 16384
// fails at once. A bad_alloc while making the picture is caught and answered with false.
bool TesselPatternAlloc(TesselObject &o, int maxSide) {
    o.pixels.clear();
    // A side the device cannot draw is an allocation that never succeeds.
    if (o.pos.w > maxSide || o.pos.h > maxSide) {
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Failed to malloc pattern(%s) pixels of %dx%d (largest %d)",
                      o.name.c_str(), o.pos.w, o.pos.h, maxSide);
        return false;
    }
    const uint8_t rgba[4] = {o.color.r, o.color.g, o.color.b, o.color.a};
    try {
        o.pixels = TesselPatternPixels(o.pos.w, o.pos.h, o.borderRadius, rgba);
    } catch (const std::bad_alloc &) {
        o.pixels = std::vector<uint8_t>();
        YQ_PLUGIN_LOG(LOG_ERROR, __func__, "[tessel] Failed to malloc pattern(%s) pixels of %dx%d", o.name.c_str(),
                      o.pos.w, o.pos.h);
        return false;
    }
    return true;
}

// Solid colours have nothing to rebuild. A font's strip is filled outside the graphics context. If
// the fill fails, the old texture is still freed and none is uploaded, so the font stays but is
// not drawn.
bool TesselRebuild(TesselObject &o) {
    if (o.type == TesselObjectType::SolidColor) {
        return true;
    }
    const bool drawable = o.type != TesselObjectType::Font || TesselFillStrip(o);
    // Without a running engine (unit use) only the pixels are made.
    if (!obs_initialized()) {
        return true;
    }
    bool dropped = false;
    obs_enter_graphics();
    FreeTextures(o);
    switch (o.type) {
    case TesselObjectType::Image:
        LoadImage(o);
        break;
    case TesselObjectType::Font:
        if (drawable) {
            UploadFont(o);
        }
        break;
    case TesselObjectType::Pattern:
        RenewPattern(o, dropped);
        break;
    case TesselObjectType::SolidColor:
        break;
    }
    obs_leave_graphics();
    // Only a pattern whose pixels could not be had answers false; other failures keep the object.
    return !dropped;
}

void TesselFreeGraphics(TesselObject &o) {
    if ((o.texture == nullptr && o.vbuf == nullptr) || !obs_initialized()) {
        return;
    }
    obs_enter_graphics();
    FreeTextures(o);
    obs_leave_graphics();
}

// pos.x and pos.y are offsets from the anchor the layout names. With W 1920, x 10, w 100, right
// gives 1920 - 10 - 100 = 1810 and center gives (1920 - 100) / 2 + 10 = 920. The full layout
// ignores pos, and any unlisted name, left top included, places pos as is.
TesselBox TesselAnchor(const std::string &layout, const TesselPos &pos, float W, float H) {
    const float x = float(pos.x);
    const float y = float(pos.y);
    const float w = float(pos.w);
    const float h = float(pos.h);
    const float centerX = (W - w) / 2 + x;
    const float rightX = W - x - w;
    const float centerY = (H - h) / 2 + y;
    const float bottomY = H - y - h;
    if (layout == "full") {
        return {0, 0, W, H};
    }
    struct Row {
        const char *name;
        float left;
        float top;
    };
    const Row rows[] = {{"left center", x, centerY},         {"left bottom", x, bottomY},
                        {"center top", centerX, y},          {"center", centerX, centerY},
                        {"center bottom", centerX, bottomY}, {"right top", rightX, y},
                        {"right center", rightX, centerY},   {"right bottom", rightX, bottomY}};
    for (const Row &r : rows) {
        if (layout == r.name) {
            return {r.left, r.top, w, h};
        }
    }
    return {x, y, w, h};
}

void TesselDraw(TesselObject &o, float W, float H) {
    if (o.vbuf == nullptr) {
        return;
    }
    const TesselBox box = TesselAnchor(o.layout, o.pos, W, H);
    switch (o.type) {
    case TesselObjectType::Image:
    case TesselObjectType::Pattern:
        if (o.texture != nullptr) {
            DrawTextured(o.vbuf, o.texture, box, 1.0f, 1.0f);
        }
        break;
    case TesselObjectType::Font: {
        if (o.texture == nullptr || o.textHeight <= 0) {
            return; // nothing measurable to scale
        }
        // Text is scaled to the box height and keeps its proportions: drawnWidth 400 at textHeight
        // 50 in a box 100 high draws 800 wide. Center and right shift it within the box width; any
        // other align starts at the box's left.
        const float drawn = float(o.drawnWidth) * box.height / float(o.textHeight);
        float left = box.left;
        if (o.align && *o.align == "center") {
            left += (box.width - drawn) / 2;
        } else if (o.align && *o.align == "right") {
            left += box.width - drawn;
        }
        DrawTextured(o.vbuf, o.texture, {left, box.top, drawn, box.height}, o.fracW, o.fracH);
        break;
    }
    case TesselObjectType::SolidColor:
        DrawSolid(o, box);
        break;
    }
}
