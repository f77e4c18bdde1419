#pragma once

// Owners of the FFmpeg objects used by the image and media helpers: each
// handle is released exactly once, by its owner, whatever path a function
// takes.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <memory>

struct YqAvInputCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct YqAvOutputFree {
    void operator()(AVFormatContext *context) const { avformat_free_context(context); }
};
struct YqAvIoCloser {
    void operator()(AVIOContext *io) const { avio_closep(&io); }
};
struct YqAvCodecFree {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct YqAvPacketFree {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct YqAvSwsFree {
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
struct YqAvFrameFree {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

using YqAvInputPtr = std::unique_ptr<AVFormatContext, YqAvInputCloser>;
using YqAvOutputPtr = std::unique_ptr<AVFormatContext, YqAvOutputFree>;
using YqAvIoPtr = std::unique_ptr<AVIOContext, YqAvIoCloser>;
using YqAvCodecPtr = std::unique_ptr<AVCodecContext, YqAvCodecFree>;
using YqAvPacketPtr = std::unique_ptr<AVPacket, YqAvPacketFree>;
using YqAvSwsPtr = std::unique_ptr<SwsContext, YqAvSwsFree>;
using YqAvFramePtr = std::unique_ptr<AVFrame, YqAvFrameFree>;

// Opens a file for reading with the options, which it frees.
inline int YqAvOpenWith(const char *path, AVDictionary *options, YqAvInputPtr &out) {
    AVFormatContext *context = nullptr;
    const int ret = avformat_open_input(&context, path, nullptr, &options);
    av_dict_free(&options);
    if (ret >= 0) {
        out.reset(context);
    }
    return ret;
}

// Opens a file for reading without letting its name act as an image-sequence
// pattern ('%' in a picked file name stays a literal character).
inline int YqAvOpenInput(const char *path, YqAvInputPtr &out) {
    AVDictionary *options = nullptr;
    av_dict_set(&options, "pattern_type", "none", 0);
    return YqAvOpenWith(path, options, out);
}

// The pictures the client shows (PNG, JPEG, BMP): the demuxers that tell
// them by their content (downloads have no name extension), and their
// decoders.
inline constexpr char kYqPictureDemuxers[] = "png_pipe,jpeg_pipe,bmp_pipe";
inline constexpr char kYqPictureDecoders[] = "png,mjpeg,bmp";

// Opens a local file only as one of those pictures. The demuxer is checked
// before it reads the header, so a playlist, a list of other files or a
// video is refused before anything it names is opened.
inline int YqAvOpenPicture(const char *path, YqAvInputPtr &out) {
    AVDictionary *options = nullptr;
    av_dict_set(&options, "format_whitelist", kYqPictureDemuxers, 0);
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "codec_whitelist", kYqPictureDecoders, 0);
    return YqAvOpenWith(path, options, out);
}
