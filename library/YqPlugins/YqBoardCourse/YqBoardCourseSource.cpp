#include "YqBoardCourseSource.h"

#include "YqPluginLog.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr uint32_t kBytesPerPixel = 4;

// An 8-byte value under the key (the sender's calldata_set_int or pointer);
// the fallback when missing or stored with another size.
template <typename T> T Param(calldata_t *cd, const char *key, T fallback) {
    T value = fallback;
    if (!calldata_get_data(cd, key, &value, sizeof(value))) {
        return fallback;
    }
    return value;
}

// Copies the rows of pixels into the mapped texture, as gs_texture_set_image
// would; done here so that the sanitizer checks this copy of our buffer
// (libobs's own uploads through gs_texture_set_image are left out of its
// reports).
void CopyIntoTexture(gs_texture_t *texture, const uint8_t *pixels, uint32_t linesize) {
    uint8_t *mapped = nullptr;
    uint32_t mappedLinesize = 0;
    if (!gs_texture_map(texture, &mapped, &mappedLinesize)) {
        return;
    }
    const uint32_t row = std::min(linesize, mappedLinesize);
    const uint32_t height = gs_texture_get_height(texture);
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(mapped + size_t(y) * mappedLinesize, pixels + size_t(y) * linesize, row);
    }
    gs_texture_unmap(texture);
}

} // namespace

YqBoardCourseSource::YqBoardCourseSource(obs_source_t *source) : m_source(source) {}

YqBoardCourseSource::~YqBoardCourseSource() {
    obs_enter_graphics();
    gs_texture_destroy(m_texture);
    obs_leave_graphics();
}

void *YqBoardCourseSource::Create(obs_data_t *settings, obs_source_t *source) {
    // The engine owns the context from here and hands it back to Destroy.
    auto board = std::make_unique<YqBoardCourseSource>(source);
    signal_handler_t *handler = obs_source_get_signal_handler(source);
    signal_handler_add(handler, "void OnPaint(int width, int height, ptr buf)");
    signal_handler_connect(handler, "OnPaint", &YqBoardCourseSource::OnPaint, board.get());
    Update(board.get(), settings);
    YQ_PLUGIN_LOG(LOG_INFO, "board_course_create", "[YqBoardCourse] Succeed to create board course source");
    return board.release();
}

void YqBoardCourseSource::Destroy(void *data) {
    delete static_cast<YqBoardCourseSource *>(data);
    YQ_PLUGIN_LOG(LOG_INFO, "board_course_destory", "[YqBoardCourse] Succeed to destory board course source");
}

void YqBoardCourseSource::Update(void *data, obs_data_t *settings) {
    auto *board = static_cast<YqBoardCourseSource *>(data);
    board->m_drawnWidth = uint32_t(obs_data_get_int(settings, "width"));
    board->m_drawnHeight = uint32_t(obs_data_get_int(settings, "height"));
}

void YqBoardCourseSource::GetDefaults(obs_data_t *settings) {
    obs_data_set_default_int(settings, "width", 1920);
    obs_data_set_default_int(settings, "height", 1080);
}

uint32_t YqBoardCourseSource::GetWidth(void *data) {
    return static_cast<YqBoardCourseSource *>(data)->m_drawnWidth;
}

uint32_t YqBoardCourseSource::GetHeight(void *data) {
    return static_cast<YqBoardCourseSource *>(data)->m_drawnHeight;
}

void YqBoardCourseSource::OnPaint(void *data, calldata_t *cd) {
    auto *board = static_cast<YqBoardCourseSource *>(data);
    const auto *pixels = Param<const uint8_t *>(cd, "buf", nullptr);
    if (board == nullptr || pixels == nullptr) {
        return;
    }
    // A size that is missing or not the 8-byte integer of the signal is not
    // a size: refused rather than read as 0, which would blank the board.
    int64_t width = 0;
    int64_t height = 0;
    if (!calldata_get_data(cd, "width", &width, sizeof(width)) ||
        !calldata_get_data(cd, "height", &height, sizeof(height))) {
        YQ_PLUGIN_LOG(LOG_ERROR, "board_course_on_paint", "[YqBoardCourse] Picture size missing, refused");
        return;
    }
    board->Paint(width, height, pixels);
}

void YqBoardCourseSource::Paint(int64_t width, int64_t height, const uint8_t *pixels) {
    if (width < 0 || height < 0 || width > kYqMaxPictureSide || height > kYqMaxPictureSide) {
        YQ_PLUGIN_LOG(LOG_ERROR, "board_course_on_paint", "[YqBoardCourse] Picture size %lldx%lld refused",
                      (long long)width, (long long)height);
        return;
    }
    // A zero side leaves an empty buffer: nothing is drawn until a picture
    // with a size arrives, and nothing is read from the sender.
    const size_t bytes = size_t(width) * size_t(height) * kBytesPerPixel;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bufferWidth != uint32_t(width) || m_bufferHeight != uint32_t(height)) {
        m_buffer.assign(bytes, 0);
        m_buffer.shrink_to_fit();
        m_bufferWidth = uint32_t(width);
        m_bufferHeight = uint32_t(height);
    }
    std::copy(pixels, pixels + bytes, m_buffer.begin());
}

bool YqBoardCourseSource::UploadTexture() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_bufferWidth == 0 || m_bufferHeight == 0) {
        return false;
    }
    obs_enter_graphics();
    if (m_texture != nullptr && (m_drawnWidth != m_bufferWidth || m_drawnHeight != m_bufferHeight)) {
        gs_texture_destroy(m_texture);
        m_texture = nullptr;
    }
    if (m_texture != nullptr) {
        CopyIntoTexture(m_texture, m_buffer.data(), m_bufferWidth * kBytesPerPixel);
    } else {
        m_drawnWidth = m_bufferWidth;
        m_drawnHeight = m_bufferHeight;
        const uint8_t *planes[] = {m_buffer.data()};
        m_texture = gs_texture_create(m_bufferWidth, m_bufferHeight, GS_BGRA, 1, planes, GS_DYNAMIC);
    }
    obs_leave_graphics();
    return m_texture != nullptr;
}

void YqBoardCourseSource::VideoRender(void *data, gs_effect_t *) {
    auto *board = static_cast<YqBoardCourseSource *>(data);
    if (board->UploadTexture()) {
        board->Draw();
    }
}

// Only the graphics thread touches the texture outside the lock; the painter
// never destroys it.
void YqBoardCourseSource::Draw() {
    gs_effect_t *effect = obs_get_base_effect(OBS_EFFECT_DEFAULT);
    const bool previous = gs_framebuffer_srgb_enabled();
    gs_enable_framebuffer_srgb(true);
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_INVSRCALPHA);
    gs_eparam_t *image = gs_effect_get_param_by_name(effect, "image");
    gs_effect_set_texture(image, m_texture);
    while (gs_effect_loop(effect, "DrawSrgbDecompress")) {
        gs_draw_sprite(m_texture, 0, 0, 0);
    }
    gs_blend_state_pop();
    gs_enable_framebuffer_srgb(previous);
}
