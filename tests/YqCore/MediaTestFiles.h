/*
 * Writes test media with FFmpeg. WritePicture and WriteMedia open a muxer chosen from the file
 * name and add one encoder per stream. They write the header, feed frames through Drain, then
 * flush each encoder and write the trailer. Frames come from PatternPixel, a colour computed from
 * the pixel coordinates and converted to the codec's format by swscale, so a decoded picture can
 * be compared with it. DecodePicture reads the first video frame back to RGBA. The detail helpers
 * free their contexts in destructors, so early false returns still release the muxer and encoders.
 */
#pragma once

// Pictures and media files made at test time with FFmpeg's own encoders, and
// a decoder that turns a written picture back into RGBA pixels.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <cstdint>
#include <string>
#include <vector>

namespace yqtest {

// Colour of pixel (x, y) of every generated picture, RGBA.
inline void PatternPixel(int x, int y, uint8_t *rgba) {
    // Each channel wraps at 256 through the cast. Example: pixel (40, 25) gives red 280 → 24,
    // green 325 → 69, blue 195 and alpha 255. Alpha cycles through 255, 239, 223 and 207 as x mod
    // 4 goes from 0 to 3.
    rgba[0] = static_cast<uint8_t>(x * 7);
    rgba[1] = static_cast<uint8_t>(y * 13);
    rgba[2] = static_cast<uint8_t>((x + y) * 3);
    rgba[3] = static_cast<uint8_t>(255 - (x % 4) * 16);
}

struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels; // width * 4 bytes a row
    // The offset is (y * width + x) * 4, computed in size_t so that large pictures do not overflow
    // int. x and y must lie inside the picture.
    const uint8_t *At(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
};

namespace detail {

// The destructor closes the file that OpenMuxer opened, unless the format does its own I/O
// (AVFMT_NOFILE), then frees the context. A Muxer whose context was never set frees nothing.
struct Muxer {
    AVFormatContext *context = nullptr;
    ~Muxer() {
        if (context != nullptr) {
            if (context->pb != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0) {
                avio_closep(&context->pb);
            }
            avformat_free_context(context);
        }
    }
};

// Only the codec context is owned here. The stream belongs to the muxer's context and is freed
// with it.
struct Encoder {
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    ~Encoder() { avcodec_free_context(&codec); }
};

// Sends one frame, or null to start flushing, then writes every packet the encoder has ready.
// Stopping on EAGAIN (the encoder wants more input) or EOF (the flush is complete) counts as
// success. Any other error, or a failed write, returns false.
inline bool Drain(AVFormatContext *format, Encoder &encoder, AVFrame *frame) {
    if (avcodec_send_frame(encoder.codec, frame) < 0) {
        return false;
    }
    AVPacket *packet = av_packet_alloc();
    int ret = 0;
    while ((ret = avcodec_receive_packet(encoder.codec, packet)) >= 0) {
        // Packets carry codec time-base stamps. The header may have changed the stream's time
        // base, so the stamps are converted before writing.
        av_packet_rescale_ts(packet, encoder.codec->time_base, encoder.stream->time_base);
        packet->stream_index = encoder.stream->index;
        if (av_interleaved_write_frame(format, packet) < 0) {
            av_packet_free(&packet);
            return false;
        }
    }
    av_packet_free(&packet);
    return ret == AVERROR(EAGAIN) || ret == AVERROR_EOF;
}

// Adds a stream and lets configure fill the codec fields through the opaque data pointer. It then
// opens the codec and copies its time base and parameters to the stream. It must run before
// WriteHeader, which reads those stream parameters.
inline bool OpenEncoder(AVFormatContext *format, AVCodecID id, Encoder &encoder,
                        void (*configure)(AVCodecContext *, void *), void *data) {
    const AVCodec *codec = avcodec_find_encoder(id);
    if (codec == nullptr) {
        return false;
    }
    encoder.stream = avformat_new_stream(format, nullptr);
    encoder.codec = avcodec_alloc_context3(codec);
    configure(encoder.codec, data);
    // Containers that store codec headers globally need this flag set before avcodec_open2, so the
    // encoder places them in extradata.
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        encoder.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    if (avcodec_open2(encoder.codec, codec, nullptr) < 0) {
        return false;
    }
    encoder.stream->time_base = encoder.codec->time_base;
    return avcodec_parameters_from_context(encoder.stream->codecpar, encoder.codec) >= 0;
}

// A w x h picture of the pattern in the given pixel format.
inline AVFrame *PatternFrame(AVPixelFormat format, int width, int height) {
    // The pattern is drawn in RGBA, then converted at the same size with point sampling, so only
    // the pixel format changes. The caller owns the returned frame and frees it with
    // av_frame_free.
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            PatternPixel(x, y, &rgba[(static_cast<size_t>(y) * width + x) * 4]);
        }
    }
    AVFrame *frame = av_frame_alloc();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // Alignment 0 lets FFmpeg choose the row padding. sws_scale writes through frame->linesize, so
    // the padding is respected.
    av_frame_get_buffer(frame, 0);
    SwsContext *sws =
        sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, format, SWS_POINT, nullptr, nullptr, nullptr);
    const uint8_t *src[4] = {rgba.data(), nullptr, nullptr, nullptr};
    const int stride[4] = {width * 4, 0, 0, 0};
    sws_scale(sws, src, stride, 0, height, frame->data, frame->linesize);
    sws_freeContext(sws);
    return frame;
}

inline bool OpenMuxer(const std::string &path, Muxer &muxer) {
    // The container is guessed from the path's extension. Formats flagged AVFMT_NOFILE do their
    // own I/O, so no file is opened for them.
    if (avformat_alloc_output_context2(&muxer.context, nullptr, nullptr, path.c_str()) < 0) {
        return false;
    }
    if ((muxer.context->oformat->flags & AVFMT_NOFILE) == 0 &&
        avio_open(&muxer.context->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) {
        return false;
    }
    return true;
}

inline bool WriteHeader(Muxer &muxer) {
    AVDictionary *options = nullptr;
    // "update" makes the image muxer treat the path as one file name rather than a numbered
    // pattern. Muxers that do not know the option leave it in the dictionary, which is freed next.
    av_dict_set(&options, "update", "1", 0);
    const int ret = avformat_write_header(muxer.context, &options);
    av_dict_free(&options);
    return ret >= 0;
}

} // namespace detail

// One picture of the pattern, encoded by the codec in the pixel format, in
// the container that the name selects.
inline bool WritePicture(const std::string &path, AVCodecID codecId, AVPixelFormat format, int width, int height) {
    detail::Muxer muxer;
    detail::Encoder encoder;
    struct Config {
        AVPixelFormat format;
        int width;
        int height;
    } config{format, width, height};
    // A capture-free lambda converts to the plain function pointer that OpenEncoder takes, so the
    // sizes travel through the Config pointer instead.
    auto configure = [](AVCodecContext *codec, void *data) {
        const auto *c = static_cast<Config *>(data);
        codec->width = c->width;
        codec->height = c->height;
        codec->pix_fmt = c->format;
        codec->time_base = AVRational{1, 25};
    };
    if (!detail::OpenMuxer(path, muxer) || !detail::OpenEncoder(muxer.context, codecId, encoder, configure, &config) ||
        !detail::WriteHeader(muxer)) {
        return false;
    }
    AVFrame *frame = detail::PatternFrame(format, width, height);
    frame->pts = 0;
    // The frame goes in first, then a null frame flushes the encoder, so the picture's packet is
    // written before the trailer.
    const bool ok = detail::Drain(muxer.context, encoder, frame) && detail::Drain(muxer.context, encoder, nullptr);
    av_frame_free(&frame);
    return ok && av_write_trailer(muxer.context) >= 0;
}

// The defaults describe a 64x48 YUV420P video of 25 frames at 25 fps, one second long. A stream is
// written only when its codec is set.
struct MediaPlan {
    AVCodecID videoCodec = AV_CODEC_ID_NONE; // NONE: no video stream
    AVPixelFormat pixelFormat = AV_PIX_FMT_YUV420P;
    int width = 64;
    int height = 48;
    int fps = 25;
    int videoFrames = 25;
    AVCodecID audioCodec = AV_CODEC_ID_NONE; // NONE: no audio stream
    int sampleRate = 44100;
    int channels = 2;
    int audioSeconds = 1;
};

// A short media file: the pattern as video frames and a tone as audio.
inline bool WriteMedia(const std::string &path, const MediaPlan &plan) {
    detail::Muxer muxer;
    detail::Encoder video;
    detail::Encoder audio;
    if (!detail::OpenMuxer(path, muxer)) {
        return false;
    }
    if (plan.videoCodec != AV_CODEC_ID_NONE) {
        auto configure = [](AVCodecContext *codec, void *data) {
            const auto *s = static_cast<const MediaPlan *>(data);
            codec->width = s->width;
            codec->height = s->height;
            codec->pix_fmt = s->pixelFormat;
            codec->time_base = AVRational{1, s->fps};
            codec->framerate = AVRational{s->fps, 1};
            codec->bit_rate = 200000;
            codec->gop_size = 12;
        };
        // The plan travels as void*, hence the const_cast. The configure lambdas only read it.
        if (!detail::OpenEncoder(muxer.context, plan.videoCodec, video, configure, const_cast<MediaPlan *>(&plan))) {
            return false;
        }
    }
    if (plan.audioCodec != AV_CODEC_ID_NONE) {
        auto configure = [](AVCodecContext *codec, void *data) {
            const auto *s = static_cast<const MediaPlan *>(data);
            codec->sample_rate = s->sampleRate;
            av_channel_layout_default(&codec->ch_layout, s->channels);
            // The encoder's first listed sample format is taken, so an audio encoder can be opened
            // without naming a format.
            codec->sample_fmt = codec->codec->sample_fmts[0];
            codec->time_base = AVRational{1, s->sampleRate};
            codec->bit_rate = 64000;
        };
        if (!detail::OpenEncoder(muxer.context, plan.audioCodec, audio, configure, const_cast<MediaPlan *>(&plan))) {
            return false;
        }
    }
    if (!detail::WriteHeader(muxer)) {
        return false;
    }
    // Video frames get pts 0, 1, 2 and so on in the 1/fps time base. For example, 25 frames at 25
    // fps span one second.
    for (int i = 0; video.codec != nullptr && i < plan.videoFrames; ++i) {
        AVFrame *frame = detail::PatternFrame(plan.pixelFormat, plan.width, plan.height);
        frame->pts = i;
        const bool ok = detail::Drain(muxer.context, video, frame);
        av_frame_free(&frame);
        if (!ok) {
            return false;
        }
    }
    // Video is encoded and flushed completely before any audio frame is sent.
    if (video.codec != nullptr && !detail::Drain(muxer.context, video, nullptr)) {
        return false;
    }
    if (audio.codec != nullptr) {
        // An encoder that accepts any frame size reports 0, and 1024 samples a frame is used then.
        // Example: 44100 samples at 1024 a frame take 44 frames, the last one running 956 samples
        // past the total.
        const int frameSize = audio.codec->frame_size > 0 ? audio.codec->frame_size : 1024;
        const int64_t total = static_cast<int64_t>(plan.sampleRate) * plan.audioSeconds;
        for (int64_t done = 0; done < total; done += frameSize) {
            AVFrame *frame = av_frame_alloc();
            frame->format = audio.codec->sample_fmt;
            frame->nb_samples = frameSize;
            frame->sample_rate = plan.sampleRate;
            av_channel_layout_copy(&frame->ch_layout, &audio.codec->ch_layout);
            av_frame_get_buffer(frame, 0);
            // Every sample is set to the format's silence value, so the audio track is silent.
            av_samples_set_silence(frame->data, 0, frameSize, plan.channels, audio.codec->sample_fmt);
            // Audio pts counts samples, matching the 1/sampleRate time base.
            frame->pts = done;
            const bool ok = detail::Drain(muxer.context, audio, frame);
            av_frame_free(&frame);
            if (!ok) {
                return false;
            }
        }
        if (!detail::Drain(muxer.context, audio, nullptr)) {
            return false;
        }
    }
    return av_write_trailer(muxer.context) >= 0;
}

// Media that FFmpeg opens by its content, written as text. A YUV4MPEG video
// of grey frames (width and height even):
inline std::string Y4mVideo(int width, int height, int frames) {
    // The header reads as 25 fps, progressive, square pixels and 4:2:0 chroma. Each frame holds
    // width*height luma bytes plus two quarter-size chroma planes, hence * 3 / 2, all set to 0x80.
    // Example: 64x48 gives 4608 bytes a frame.
    std::string text =
        "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F25:1 Ip A1:1 C420jpeg\n";
    for (int i = 0; i < frames; ++i) {
        text += "FRAME\n";
        text.append(static_cast<size_t>(width) * height * 3 / 2, static_cast<char>(0x80));
    }
    return text;
}

// A concat list of one file, named relative to the list.
inline std::string ConcatList(const std::string &file) {
    // The file name is written unquoted, so it must hold no whitespace.
    return "ffconcat version 1.0\nfile " + file + "\n";
}

// An HLS playlist of one segment, named relative to the playlist.
inline std::string HlsPlaylist(const std::string &segment) {
    // The target duration of 1 covers the segment's 1.0-second EXTINF, and ENDLIST marks the
    // playlist as complete.
    return "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:1\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\n" + segment +
           "\n#EXT-X-ENDLIST\n";
}

// Decodes the first picture of a file into RGBA; false when that fails.
inline bool DecodePicture(const std::string &path, RgbaPicture &out, AVCodecID *codecOut = nullptr) {
    AVFormatContext *format = nullptr;
    AVDictionary *options = nullptr;
    // "pattern_type none" makes the image demuxer open the path as a single file, so characters
    // such as % are not read as a sequence pattern.
    av_dict_set(&options, "pattern_type", "none", 0);
    const int opened = avformat_open_input(&format, path.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return false;
    }
    bool ok = false;
    // If stream info fails or no video stream exists, index stays -1, nothing is decoded and ok
    // stays false.
    const int index = avformat_find_stream_info(format, nullptr) >= 0
                          ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    const AVCodec *decoder = index >= 0 ? avcodec_find_decoder(format->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext *codec = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    if (codec != nullptr && avcodec_parameters_to_context(codec, format->streams[index]->codecpar) >= 0 &&
        avcodec_open2(codec, decoder, nullptr) >= 0 && av_read_frame(format, packet) >= 0 &&
        avcodec_send_packet(codec, packet) >= 0) {
        // Only the first packet is decoded. Sending null afterwards drains the decoder, so a codec
        // that holds frames back still returns the picture from that packet.
        avcodec_send_packet(codec, nullptr);
        if (avcodec_receive_frame(codec, frame) >= 0) {
            if (codecOut != nullptr) {
                *codecOut = codec->codec_id;
            }
            out.width = frame->width;
            out.height = frame->height;
            // The output is packed RGBA at the decoded frame's size, width * 4 bytes a row, the
            // layout that RgbaPicture::At reads.
            out.pixels.assign(static_cast<size_t>(frame->width) * frame->height * 4, 0);
            SwsContext *sws =
                sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
                               frame->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
            uint8_t *dst[4] = {out.pixels.data(), nullptr, nullptr, nullptr};
            const int stride[4] = {frame->width * 4, 0, 0, 0};
            // sws_scale returns the number of rows it wrote, so a positive count means success.
            ok = sws != nullptr && sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride) > 0;
            sws_freeContext(sws);
        }
    }
    // Every path reaches this cleanup. These free functions accept pointers that are still null,
    // so a failure before allocation needs no separate branch.
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    return ok;
}

} // namespace yqtest
