/*
 * Decodes one picture from the stream m_nStreamIndex of m_pFormatContext, converts it to RGBA,
 * cuts the stored margins and encodes the result as PNG into a file whose container is guessed
 * from the path. Crop only validates and stores the margins. Save runs Parse, ConvertFormat,
 * CropFrame and WriteFrame in turn, and each step replaces the contents of m_pFrame in place, so
 * each depends on the one before. CropFrame also shrinks m_nWidth and m_nHeight, which Crop checks
 * later margins against.
 */
#include "YqCropImage.h"

#include "YqAvHandles.h"
#include "YqLogDef.h"

#include <cstring>

namespace {

using FramePtr = std::unique_ptr<AVFrame, void (*)(AVFrame *)>;

// av_frame_free takes the address of the pointer, so this adapter lets FramePtr hold it as a plain
// deleter.
void FreeFrame(AVFrame *frame) {
    av_frame_free(&frame);
}

// Alignment 0 lets FFmpeg pick the buffer alignment. On failure the pointer is empty and ret holds
// the error code for the caller's log.
FramePtr NewFrame(int format, int width, int height, int &ret) {
    FramePtr frame(av_frame_alloc(), &FreeFrame);
    if (!frame) {
        ret = AVERROR(ENOMEM);
        return frame;
    }
    frame->format = format;
    frame->width = width;
    frame->height = height;
    ret = av_frame_get_buffer(frame.get(), 0);
    if (ret < 0) {
        frame.reset();
    }
    return frame;
}

} // namespace

// This is the deleter for m_pFrame, which frees the frame together with any buffers it still
// references.
void YqCropImage::FrameFree::operator()(AVFrame *frame) const {
    av_frame_free(&frame);
}

// If the allocation fails, m_pFrame is null and both Crop and Save return false.
YqCropImage::YqCropImage() : m_pFrame(av_frame_alloc()) {}

YqCropImage::~YqCropImage() = default;

bool YqCropImage::Crop(int left, int right, int top, int bottom) {
    if (!m_pFormatContext || !m_pFrame || left < 0 || right < 0 || top < 0 || bottom < 0) {
        return false;
    }
    // Sums in 64 bits: callers pass whatever the user typed.
    const int64_t horizontal = static_cast<int64_t>(left) + right;
    const int64_t vertical = static_cast<int64_t>(top) + bottom;
    // The sum of each opposite pair must be even. For example, left 3 and right 2 give 5, and the
    // call is refused.
    if (horizontal % 2 != 0 || vertical % 2 != 0) {
        YQ_LOG_WARN("crop size must be a multiple of two, {%d, %d, %d, %d}", left, right, top, bottom);
        return false;
    }
    // The margins must leave at least one row and one column of the current size. With width 1920,
    // a horizontal sum of 1920 is refused, while 1918 leaves 2 columns.
    if (horizontal >= m_nWidth || vertical >= m_nHeight) {
        return false;
    }
    // The margins are only stored here. Nothing is cut until Save.
    m_nCropLeft = left;
    m_nCropRight = right;
    m_nCropTop = top;
    m_nCropBottom = bottom;
    return true;
}

bool YqCropImage::Save(const char *path) {
    if (!m_pFormatContext || !m_pFrame || path == nullptr) {
        return false;
    }
    // The order matters because CropFrame accepts only RGBA, which ConvertFormat provides. The &&
    // chain stops at the first failing step, and that step has already logged the reason.
    return Parse() && ConvertFormat() && CropFrame(m_nCropLeft, m_nCropRight, m_nCropTop, m_nCropBottom) &&
           WriteFrame(path);
}

bool YqCropImage::Parse() {
    // The decoder context is local and freed on return. Only the decoded picture in m_pFrame
    // outlives this call.
    const AVCodecParameters *parameters = m_pFormatContext->streams[m_nStreamIndex]->codecpar;
    const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
    if (decoder == nullptr) {
        YQ_LOG_WARN("Failed to find decoder");
        return false;
    }
    YqAvCodecPtr codec(avcodec_alloc_context3(decoder));
    // The return codes are chained so that one check covers allocation, parameter copy and
    // opening.
    int ret = codec ? avcodec_parameters_to_context(codec.get(), parameters) : AVERROR(ENOMEM);
    if (ret >= 0) {
        ret = avcodec_open2(codec.get(), decoder, nullptr);
    }
    if (ret < 0) {
        YQ_LOG_WARN("Failed to open video codec: %d", ret);
        return false;
    }
    // The next packet of the picture's stream (reading ends at the file's end).
    YqAvPacketPtr packet(av_packet_alloc());
    if (!packet) {
        YQ_LOG_WARN("Failed to read packet: %d", AVERROR(ENOMEM));
        return false;
    }
    // Packets of other streams are unreferenced and skipped. The loop stops at the first packet of
    // the wanted stream, or at an error or the end of the file.
    while ((ret = av_read_frame(m_pFormatContext.get(), packet.get())) >= 0 && packet->stream_index != m_nStreamIndex) {
        av_packet_unref(packet.get());
    }
    if (ret < 0) {
        YQ_LOG_WARN("Failed to read packet: %d", ret);
        return false;
    }
    ret = avcodec_send_packet(codec.get(), packet.get());
    if (ret >= 0) {
        // Any picture left from an earlier Save is dropped before decoding into the same frame.
        av_frame_unref(m_pFrame.get());
        ret = avcodec_receive_frame(codec.get(), m_pFrame.get());
        if (ret == AVERROR(EAGAIN)) { // a decoder that holds the picture until drained
            // Sending a null packet puts the decoder in draining mode, so it must release the
            // picture it was holding.
            avcodec_send_packet(codec.get(), nullptr);
            ret = avcodec_receive_frame(codec.get(), m_pFrame.get());
        }
    }
    if (ret < 0) {
        YQ_LOG_WARN("Failed to decode frame: %d", ret);
        return false;
    }
    return true;
}

bool YqCropImage::ConvertFormat() {
    // RGBA is what the crop copies and the PNG encoder takes; every other
    // layout, the other 32-bit orders included, is converted to it.
    if (m_pFrame->format == AV_PIX_FMT_RGBA) {
        return true;
    }
    const int width = m_pFrame->width;
    const int height = m_pFrame->height;
    // Input and output sizes are equal, so no scaling happens and only the pixel layout changes.
    YqAvSwsPtr scaler(sws_getContext(width, height, static_cast<AVPixelFormat>(m_pFrame->format), width, height,
                                     AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr));
    if (!scaler) {
        YQ_LOG_WARN("Failed to create scale context");
        return false;
    }
    int ret = 0;
    FramePtr converted = NewFrame(AV_PIX_FMT_RGBA, width, height, ret);
    if (!converted) {
        YQ_LOG_WARN("Could not allocate frame data: %d", ret);
        return false;
    }
    // sws_scale returns the number of output rows written, so zero or less means nothing was
    // converted.
    ret = sws_scale(scaler.get(), m_pFrame->data, m_pFrame->linesize, 0, height, converted->data, converted->linesize);
    if (ret <= 0) {
        YQ_LOG_WARN("sws_scale failed: %d", ret);
        return false;
    }
    av_frame_unref(m_pFrame.get());
    // The frame takes over the converted buffers, and the emptied converted frame is freed when it
    // goes out of scope.
    av_frame_move_ref(m_pFrame.get(), converted.get());
    m_nPixelFormat = AV_PIX_FMT_RGBA;
    return true;
}

bool YqCropImage::CropFrame(int left, int right, int top, int bottom) {
    // With all-zero margins nothing is copied, and the frame stays as it is.
    if (left == 0 && right == 0 && top == 0 && bottom == 0) {
        return true;
    }
    const int width = m_pFrame->width - left - right;
    const int height = m_pFrame->height - top - bottom;
    // The row copy below assumes 4 bytes per pixel, which holds only for RGBA.
    if (m_pFrame->format != AV_PIX_FMT_RGBA || width <= 0 || height <= 0) {
        return false;
    }
    int ret = 0;
    FramePtr cropped = NewFrame(m_pFrame->format, width, height, ret);
    if (!cropped) {
        YQ_LOG_WARN("Could not allocate frame data: %d", ret);
        return false;
    }
    constexpr int kBytesPerPixel = 4;
    for (int row = 0; row < height; ++row) {
        // Example: for a 1920x1080 frame with left 10 and top 4, row 0 starts 4 lines down and 40
        // bytes in, and copies 1900 pixels, which is 7600 bytes.
        const uint8_t *source = m_pFrame->data[0] + static_cast<ptrdiff_t>(top + row) * m_pFrame->linesize[0] +
                                static_cast<ptrdiff_t>(left) * kBytesPerPixel;
        uint8_t *target = cropped->data[0] + static_cast<ptrdiff_t>(row) * cropped->linesize[0];
        // Copying row by row matters because each frame's linesize can include padding past the
        // visible width.
        std::memcpy(target, source, static_cast<size_t>(width) * kBytesPerPixel);
    }
    av_frame_unref(m_pFrame.get());
    av_frame_move_ref(m_pFrame.get(), cropped.get());
    // After this, Crop validates further margins against the cropped size, for example 1900x1076
    // in the example above.
    m_nWidth = width;
    m_nHeight = height;
    return true;
}

bool YqCropImage::WriteFrame(const char *path) {
    AVIOContext *io = nullptr;
    // avio_open creates the file, or truncates it if it already exists, before any check below can
    // fail.
    int ret = avio_open(&io, path, AVIO_FLAG_WRITE);
    if (ret < 0) {
        YQ_LOG_WARN("Could not open '%s': %d", path, ret);
        return false;
    }
    const YqAvIoPtr output(io); // closed on every way out, once
    AVFormatContext *rawContext = nullptr;
    // The container comes from the file name's extension. A name whose extension FFmpeg does not
    // know gives null, and the save fails.
    const AVOutputFormat *format = av_guess_format(nullptr, path, nullptr);
    if (format == nullptr || avformat_alloc_output_context2(&rawContext, format, nullptr, path) < 0) {
        YQ_LOG_WARN("Could not guess output format");
        return false;
    }
    const YqAvOutputPtr context(rawContext);
    // The encoder is PNG whatever container the path selected.
    const AVCodec *encoder = avcodec_find_encoder(AV_CODEC_ID_PNG);
    if (encoder == nullptr) {
        YQ_LOG_WARN("Could not find encoder for '%s'", avcodec_get_name(AV_CODEC_ID_PNG));
        return false;
    }
    AVStream *stream = avformat_new_stream(context.get(), nullptr);
    if (stream == nullptr) {
        YQ_LOG_WARN("Could not allocate stream");
        return false;
    }
    YqAvCodecPtr codec(avcodec_alloc_context3(encoder));
    if (!codec) {
        YQ_LOG_WARN("Could not alloc an encoding context");
        return false;
    }
    codec->bit_rate = 800000;
    codec->width = m_pFrame->width;
    codec->height = m_pFrame->height;
    // A time base of 1/1 with pts 0 is enough for a single picture.
    codec->time_base = AVRational{1, 1};
    codec->framerate = AVRational{1, 1};
    // After ConvertFormat the frame is RGBA, which is the layout handed to the PNG encoder.
    codec->pix_fmt = static_cast<AVPixelFormat>(m_pFrame->format);
    // Containers that keep codec headers globally need the encoder to emit them there.
    if ((context->oformat->flags & AVFMT_GLOBALHEADER) != 0) {
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    ret = avcodec_open2(codec.get(), encoder, nullptr);
    if (ret < 0) {
        YQ_LOG_WARN("Could not open video codec: %d", ret);
        return false;
    }
    if (avcodec_parameters_from_context(stream->codecpar, codec.get()) < 0) {
        YQ_LOG_WARN("Could not copy the stream parameters");
        return false;
    }
    stream->time_base = codec->time_base;
    // The muxer writes through the IO context opened above, whose holder still owns the closing.
    context->pb = output.get();
    // An image muxer writes to the name as given, never as a sequence pattern.
    AVDictionary *options = nullptr;
    av_dict_set(&options, "update", "1", 0);
    ret = avformat_write_header(context.get(), &options);
    av_dict_free(&options);
    if (ret < 0) {
        YQ_LOG_WARN("Error occurred when opening output file: %d", ret);
        return false;
    }
    m_pFrame->pts = 0;
    ret = avcodec_send_frame(codec.get(), m_pFrame.get());
    if (ret >= 0) {
        ret = avcodec_send_frame(codec.get(), nullptr); // drain: one picture, one packet
    }
    if (ret < 0) {
        YQ_LOG_WARN("Error sending a frame to the encoder: %d", ret);
        return false;
    }
    YqAvPacketPtr packet(av_packet_alloc());
    int written = 0;
    // Packets are drained until the encoder reports end of stream after the flush, or that it
    // needs more input.
    while (packet && (ret = avcodec_receive_packet(codec.get(), packet.get())) >= 0) {
        av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        ret = av_interleaved_write_frame(context.get(), packet.get());
        if (ret < 0) {
            YQ_LOG_WARN("Error while writing output packet: %d", ret);
            return false;
        }
        ++written;
    }
    // Success needs a packet allocation, a normal end code and at least one packet written. An
    // encoder that produced nothing counts as a failure.
    if (!packet || (ret != AVERROR_EOF && ret != AVERROR(EAGAIN)) || written == 0) {
        YQ_LOG_WARN("Error encoding a frame: %d", packet ? ret : AVERROR(ENOMEM));
        return false;
    }
    // The trailer completes the container, so a failure here counts as a failed save even though
    // the packets were written.
    ret = av_write_trailer(context.get());
    if (ret < 0) {
        YQ_LOG_WARN("Error while writing output packet: %d", ret);
        return false;
    }
    return true;
}
