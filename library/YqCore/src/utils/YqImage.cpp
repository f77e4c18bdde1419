/*
 * Opens a file through libavformat, takes its best video stream, and keeps that stream's index,
 * width, height and pixel format next to the owned format context. Open accepts any input the
 * demuxers know. OpenPicture opens through YqAvOpenPicture and then refuses any stream that is not
 * PNG, JPEG or BMP. IsWholePicture adds a decoding pass: DecodeFirstPicture reads packets from the
 * already-open context into a decoder set to fail on damage, so it must follow a successful open.
 */
#include "YqImage.h"

#include "YqAvHandles.h"
#include "YqLogDef.h"

namespace {

// 1: a whole picture came out; 0: the decoder wants more data; -1: it failed.
int ReceivePicture(AVCodecContext *codec, AVFrame *frame) {
    const int ret = avcodec_receive_frame(codec, frame);
    if (ret == AVERROR(EAGAIN)) {
        return 0;
    }
    // Any other result, end of stream included, gives -1. A frame with zero size or with
    // decode_error_flags set also fails, so a picture decoded over damage is rejected.
    return ret == 0 && frame->width > 0 && frame->height > 0 && frame->decode_error_flags == 0 ? 1 : -1;
}

} // namespace

void YqImage::InputCloser::operator()(AVFormatContext *context) const {
    // avformat_close_input takes a pointer to the pointer, so it frees and nulls this parameter
    // copy, not the owning unique_ptr.
    avformat_close_input(&context);
}

YqImage::YqImage() = default;

YqImage::~YqImage() = default;

void YqImage::Close() {
    // The fields go back to their never-opened values, so Width, Height and CodecFormat report
    // nothing after a close.
    m_pFormatContext.reset();
    m_nStreamIndex = -1;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nPixelFormat = AV_PIX_FMT_NONE;
}

bool YqImage::Open(const char *path) {
    return OpenFile(path, false);
}

bool YqImage::OpenPicture(const char *path) {
    if (!OpenFile(path, true)) {
        return false;
    }
    if (CodecFormat() == CODEC_FORMAT_NONE) {
        YQ_LOG_WARN("File '%s' is no PNG, JPEG or BMP picture", path);
        Close();
        return false;
    }
    return true;
}

bool YqImage::OpenFile(const char *path, bool pictureOnly) {
    // Closing first means every failure below leaves the object closed rather than still holding
    // the previous file.
    Close();
    if (path == nullptr) {
        return false;
    }
    // The context stays in this local owner until every check passes, so each early return frees
    // it.
    YqAvInputPtr context;
    int ret = pictureOnly ? YqAvOpenPicture(path, context) : YqAvOpenInput(path, context);
    if (ret < 0) {
        YQ_LOG_WARN("Failed to open file '%s': %d", path, ret);
        return false;
    }
    ret = avformat_find_stream_info(context.get(), nullptr);
    if (ret < 0) {
        YQ_LOG_WARN("Could not find stream info for file '%s': %d", path, ret);
        return false;
    }
    ret = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (ret < 0) {
        YQ_LOG_WARN("Couldn't find video stream in file '%s': %d", path, ret);
        return false;
    }
    const AVCodecParameters *parameters = context->streams[ret]->codecpar;
    m_nStreamIndex = ret;
    m_nWidth = parameters->width;
    m_nHeight = parameters->height;
    m_nPixelFormat = parameters->format;
    // Ownership moves by release and reset because the member's deleter type differs from the
    // local handle's.
    m_pFormatContext.reset(context.release());
    return true;
}

int64_t YqImage::Size() const {
    // pb->pos is the byte position the I/O context reached during open and probing. A context with
    // no I/O layer reports 0.
    return m_pFormatContext && m_pFormatContext->pb != nullptr ? m_pFormatContext->pb->pos : 0;
}

YqImage::codec_format YqImage::CodecFormat() const {
    if (!m_pFormatContext) {
        return CODEC_FORMAT_NONE;
    }
    switch (m_pFormatContext->streams[m_nStreamIndex]->codecpar->codec_id) {
    case AV_CODEC_ID_PNG:
        return CODEC_FORMAT_PNG;
    // JPEG stills are demuxed with the MJPEG codec id.
    case AV_CODEC_ID_MJPEG:
        return CODEC_FORMAT_JPEG;
    case AV_CODEC_ID_BMP:
        return CODEC_FORMAT_BMP;
    default:
        return CODEC_FORMAT_NONE;
    }
}

bool YqImage::IsWholePicture(const char *path) {
    YqImage image;
    // The size comes from the stream header, and a zero size is rejected before any decoding.
    if (!image.OpenPicture(path) || image.Width() <= 0 || image.Height() <= 0) {
        return false;
    }
    return image.DecodeFirstPicture();
}

bool YqImage::DecodeFirstPicture() {
    const AVCodecParameters *parameters = m_pFormatContext->streams[m_nStreamIndex]->codecpar;
    const AVCodec *decoder = avcodec_find_decoder(parameters->codec_id);
    YqAvCodecPtr codec(decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr);
    if (!codec || avcodec_parameters_to_context(codec.get(), parameters) < 0) {
        return false;
    }
    // A cut or damaged picture is an error, not a picture with grey rows.
    codec->err_recognition |= AV_EF_EXPLODE | AV_EF_CRCCHECK;
    YqAvPacketPtr packet(av_packet_alloc());
    YqAvFramePtr frame(av_frame_alloc());
    if (!packet || !frame) {
        return false;
    }
    AVDictionary *options = nullptr;
    // codec_whitelist makes avcodec_open2 fail unless this decoder is listed in
    // kYqPictureDecoders. The dictionary is freed whether or not opening succeeds.
    av_dict_set(&options, "codec_whitelist", kYqPictureDecoders, 0);
    const int opened = avcodec_open2(codec.get(), decoder, &options);
    av_dict_free(&options);
    if (opened < 0) {
        return false;
    }
    // A picture file holds its picture in its first packets; the bound keeps
    // a file that never yields one from being read to its end.
    constexpr int kMaxPackets = 16;
    for (int n = 0; n < kMaxPackets && av_read_frame(m_pFormatContext.get(), packet.get()) >= 0; ++n) {
        // Packets of other streams are skipped, but they still count toward the 16-packet bound.
        const bool ours = packet->stream_index == m_nStreamIndex;
        const int sent = ours ? avcodec_send_packet(codec.get(), packet.get()) : 0;
        // The packet is unreferenced before any return, so each av_read_frame starts from an empty
        // packet.
        av_packet_unref(packet.get());
        if (sent < 0) {
            return false;
        }
        const int picture = ours ? ReceivePicture(codec.get(), frame.get()) : 0;
        // 0 means the decoder wants more input and the loop goes on. 1 or -1 ends the check.
        if (picture != 0) {
            return picture > 0;
        }
    }
    // A decoder that holds its picture until it is drained.
    avcodec_send_packet(codec.get(), nullptr);
    return ReceivePicture(codec.get(), frame.get()) > 0;
}
