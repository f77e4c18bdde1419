#pragma once

#include "YqImage.h"

struct AVFrame;

// Cuts the edges off a picture and saves it as PNG data: Open, optionally
// Crop, then Save once per opened file.
class YQCORE_API YqCropImage : public YqImage {
public:
    YqCropImage();
    ~YqCropImage() override;

    // Checks and keeps the amounts; both sums must be even and leave at least
    // one pixel. Nothing is decoded yet.
    bool Crop(int left, int right, int top, int bottom);
    // Decodes the picture, converts it to RGBA, crops it and writes PNG data
    // into the container that the path's name selects.
    bool Save(const char *path);

private:
    struct FrameFree {
        void operator()(AVFrame *frame) const;
    };

    bool Parse();
    bool ConvertFormat();
    bool CropFrame(int left, int right, int top, int bottom);
    bool WriteFrame(const char *path);

    int32_t m_nCropLeft = 0;
    int32_t m_nCropRight = 0;
    int32_t m_nCropTop = 0;
    int32_t m_nCropBottom = 0;
    std::unique_ptr<AVFrame, FrameFree> m_pFrame;
};
