#include "YqImage.h"

#include "YqAvHandles.h"
#include "YqLogDef.h"

void YqImage::InputCloser::operator()(AVFormatContext *context) const {
    avformat_close_input(&context);
}

YqImage::YqImage() = default;

YqImage::~YqImage() = default;

void YqImage::Close() {
    m_pFormatContext.reset();
    m_nStreamIndex = -1;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nPixelFormat = AV_PIX_FMT_NONE;
}

bool YqImage::Open(const char *path) {
    Close();
    if (path == nullptr) {
        return false;
    }
    YqAvInputPtr context;
    int ret = YqAvOpenInput(path, context);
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
    m_pFormatContext.reset(context.release());
    return true;
}

int64_t YqImage::Size() const {
    return m_pFormatContext && m_pFormatContext->pb != nullptr ? m_pFormatContext->pb->pos : 0;
}

YqImage::codec_format YqImage::CodecFormat() const {
    if (!m_pFormatContext) {
        return CODEC_FORMAT_NONE;
    }
    switch (m_pFormatContext->streams[m_nStreamIndex]->codecpar->codec_id) {
    case AV_CODEC_ID_PNG:
        return CODEC_FORMAT_PNG;
    case AV_CODEC_ID_MJPEG:
        return CODEC_FORMAT_JPEG;
    case AV_CODEC_ID_BMP:
        return CODEC_FORMAT_BMP;
    default:
        return CODEC_FORMAT_NONE;
    }
}
