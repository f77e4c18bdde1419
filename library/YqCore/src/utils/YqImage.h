#pragma once

#include "YqCoreExport.h"

#include <cstdint>
#include <memory>

struct AVFormatContext;

// The size and kind of a picture file (through FFmpeg's demuxers).
class YQCORE_API YqImage {
public:
    enum codec_format { CODEC_FORMAT_NONE = 0, CODEC_FORMAT_PNG = 1, CODEC_FORMAT_JPEG = 2, CODEC_FORMAT_BMP = 3 };

    YqImage();
    virtual ~YqImage();
    // Each object owns its open file.
    YqImage(const YqImage &) = delete;
    YqImage &operator=(const YqImage &) = delete;

    // Closes an open file first; false (file closed) when the path cannot be
    // opened or holds no picture.
    bool Open(const char *path);
    // As Open, but only a local PNG, JPEG or BMP file is opened: any other
    // format is refused before its header is read. For files that did not
    // come from the user (downloads and their cached copies).
    bool OpenPicture(const char *path);
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    // How far the demuxer read into the file while opening it (the whole
    // file for small pictures); 0 when closed.
    int64_t Size() const;
    codec_format CodecFormat() const;

    // Opens the file as OpenPicture does and decodes its first picture whole,
    // with the decoder told to stop at any damage: false for a file that is
    // no PNG, JPEG or BMP picture, and for a picture that is cut short or
    // damaged, which Open alone accepts.
    static bool IsWholePicture(const char *path);

protected:
    struct InputCloser {
        void operator()(AVFormatContext *context) const;
    };

    void Close();
    bool OpenFile(const char *path, bool pictureOnly);
    // Decodes the open file's first picture with the PNG, JPEG or BMP
    // decoder; false at any decoding error.
    bool DecodeFirstPicture();

    int32_t m_nWidth = 0;
    int32_t m_nHeight = 0;
    int32_t m_nPixelFormat = -1;
    std::unique_ptr<AVFormatContext, InputCloser> m_pFormatContext;
    int32_t m_nStreamIndex = -1;
};
