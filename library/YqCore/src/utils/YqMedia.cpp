/*
 * Opens a media file with FFmpeg, reads its stream information once, and answers duration, bit
 * rate, size and per-stream questions from the opened format context. Open always calls reset
 * first, and a non-null m_pFormatContext is what marks the object as open. The chosen video and
 * audio stream indices stay negative when no such stream exists, and the info getters check them
 * before indexing streams. Codec IDs are turned into the small numbers of Audio::nCodec and
 * Video::nCodec by the two helpers in the anonymous namespace.
 */
#include "YqMedia.h"

#include "YqAvHandles.h"

#include <util/platform.h>

namespace {

// Any codec ID not listed here yields 0, so callers cannot tell one unlisted audio codec from
// another.
int32_t AudioCodec(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_PCM_ALAW:
        return 1;
    case AV_CODEC_ID_PCM_MULAW:
        return 2;
    case AV_CODEC_ID_AAC:
        return 3;
    case AV_CODEC_ID_MP3:
        return 4;
    default:
        return 0;
    }
}

int32_t VideoCodec(AVCodecID id) {
    switch (id) {
    case AV_CODEC_ID_H264:
        return 1;
    case AV_CODEC_ID_HEVC:
        return 2;
    case AV_CODEC_ID_MPEG4:
        return 3;
    case AV_CODEC_ID_VP8:
        return 4;
    case AV_CODEC_ID_VP9:
        return 5;
    case AV_CODEC_ID_SVG: // 0x8021 in the older numbering that callers know
        return 6;
    default:
        return 0;
    }
}

} // namespace

// avformat_close_input frees the context and nulls the pointer it is given; that pointer is only
// this local copy, as the unique_ptr drops its own pointer itself.
void YqMedia::InputCloser::operator()(AVFormatContext *context) const {
    avformat_close_input(&context);
}

YqMedia::YqMedia() = default;

// A copy of a closed object stays closed; if reopening the path fails, the copy is also left
// closed, because Open's result is not checked.
YqMedia::YqMedia(const YqMedia &other) {
    if (other.m_pFormatContext) {
        Open(other.m_strPath.c_str());
    }
}

YqMedia &YqMedia::operator=(const YqMedia &other) {
    if (this != &other) {
        // Resetting first means a failed reopen leaves this object closed rather than still
        // holding its previous file.
        reset();
        if (other.m_pFormatContext) {
            Open(other.m_strPath.c_str());
        }
    }
    return *this;
}

YqMedia::~YqMedia() = default;

void YqMedia::reset() {
    m_nVideoIndex = -1;
    m_nAudioIndex = -1;
    m_strPath.clear();
    m_pFormatContext.reset();
}

bool YqMedia::Open(const char *path) {
    reset();
    if (path == nullptr) {
        return false;
    }
    // The context moves into m_pFormatContext only after both opening and stream probing succeed,
    // so any failure leaves the object in the state reset gave it.
    YqAvInputPtr context;
    if (YqAvOpenInput(path, context) < 0 || avformat_find_stream_info(context.get(), nullptr) < 0) {
        return false;
    }
    // When no stream of the type exists, av_find_best_stream returns a negative error code, which
    // is kept as the index and later rejected by the < 0 checks.
    m_nVideoIndex = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_nAudioIndex = av_find_best_stream(context.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    m_pFormatContext.reset(context.release());
    m_strPath = path;
    return true;
}

int64_t YqMedia::Duration() const {
    if (!m_pFormatContext || m_pFormatContext->duration == AV_NOPTS_VALUE) {
        return 0;
    }
    // The context's duration is in AV_TIME_BASE units (microseconds), so 5,000,000 becomes 5000
    // ms.
    return m_pFormatContext->duration / 1000;
}

int YqMedia::BitRate() const {
    return m_pFormatContext ? static_cast<int>(m_pFormatContext->bit_rate) : 0;
}

int64_t YqMedia::Size() const {
    if (m_strPath.empty()) {
        return 0;
    }
    // The size is read from disk at each call rather than at Open, and any non-positive result is
    // reported as 0.
    const int64_t size = os_get_file_size(m_strPath.c_str());
    return size > 0 ? size : 0;
}

bool YqMedia::GetAudioInfo(Audio &audio) const {
    if (!m_pFormatContext || m_nAudioIndex < 0) {
        return false;
    }
    const AVStream *stream = m_pFormatContext->streams[m_nAudioIndex];
    const AVCodecParameters *parameters = stream->codecpar;
    audio.nSampleRate = parameters->sample_rate;
    audio.nBitsPerSample = parameters->bits_per_coded_sample;
    audio.nChannels = parameters->ch_layout.nb_channels;
    audio.nBitRate = static_cast<int32_t>(parameters->bit_rate);
    audio.nFrameSize = parameters->frame_size;
    // nb_frames is 0 when the container does not record a frame count.
    audio.nFrames = static_cast<int32_t>(stream->nb_frames);
    audio.nCodec = AudioCodec(parameters->codec_id);
    return true;
}

bool YqMedia::GetVideoInfo(Video &video) const {
    if (!m_pFormatContext || m_nVideoIndex < 0) {
        return false;
    }
    const AVStream *stream = m_pFormatContext->streams[m_nVideoIndex];
    const AVCodecParameters *parameters = stream->codecpar;
    video.nVideoWidth = parameters->width;
    video.nVideoHeight = parameters->height;
    video.nBitRate = static_cast<int32_t>(parameters->bit_rate);
    // The frame rate is a rational number; for example 30000/1001 gives about 29.97, and a zero
    // denominator gives 0 instead of dividing by zero.
    video.fFrameRate = stream->r_frame_rate.den != 0
                           ? static_cast<float>(stream->r_frame_rate.num) / static_cast<float>(stream->r_frame_rate.den)
                           : 0.0f;
    video.nFrames = static_cast<int32_t>(stream->nb_frames);
    video.nCodec = VideoCodec(parameters->codec_id);
    return true;
}
