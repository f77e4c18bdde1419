#pragma once

#include <obs-module.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// The board source: shows the last page picture that the painter sent with
// "OnPaint". The painter's thread copies the picture into our buffer; the
// graphics thread uploads the buffer into a texture and draws it.
class YqBoardCourseSource {
public:
    explicit YqBoardCourseSource(obs_source_t *source);
    ~YqBoardCourseSource();
    YqBoardCourseSource(const YqBoardCourseSource &) = delete;
    YqBoardCourseSource &operator=(const YqBoardCourseSource &) = delete;

    // Source callbacks.
    static void *Create(obs_data_t *settings, obs_source_t *source);
    static void Destroy(void *data);
    static void Update(void *data, obs_data_t *settings);
    static void GetDefaults(obs_data_t *settings);
    static uint32_t GetWidth(void *data);
    static uint32_t GetHeight(void *data);
    static void VideoRender(void *data, gs_effect_t *effect);

    // "OnPaint" handler (painter's thread).
    static void OnPaint(void *data, calldata_t *cd);

private:
    void Paint(int64_t width, int64_t height, const uint8_t *pixels);
    // Brings the texture up to date with the buffer; false when there is
    // nothing to draw.
    bool UploadTexture();
    void Draw();

    obs_source_t *m_source; // not counted: the source owns us
    std::mutex m_mutex;     // buffer, its size and the texture
    std::vector<uint8_t> m_buffer;
    uint32_t m_bufferWidth = 0;
    uint32_t m_bufferHeight = 0;
    gs_texture_t *m_texture = nullptr;
    std::atomic<uint32_t> m_drawnWidth{0};
    std::atomic<uint32_t> m_drawnHeight{0};
};
