#pragma once

#include "YqCoreExport.h"

#include <cstdint>
#include <memory>
#include <string>

struct AVFormatContext;

// Duration, bit rate, size and stream details of an audio or video file.
class YQCORE_API YqMedia {
public:
    struct Audio {
        int32_t nSampleRate = 0;
        int32_t nBitsPerSample = 0;
        int32_t nChannels = 0;
        int32_t nBitRate = 0;
        int32_t nFrameSize = 0;
        int32_t nFrames = 0;
        int32_t nCodec = 0; // 1 A-law PCM, 2 mu-law PCM, 3 AAC, 4 MP3, 0 other
    };
    struct Video {
        int32_t nVideoWidth = 0;
        int32_t nVideoHeight = 0;
        int32_t nBitRate = 0;
        float fFrameRate = 0.0f;
        int32_t nFrames = 0;
        int32_t nCodec = 0; // 1 H.264, 2 HEVC, 3 MPEG-4 part 2, 4 VP8, 5 VP9, 6 SVG, 0 other
    };

    YqMedia();
    // A copy opens the same file again: each object owns its own demuxer.
    YqMedia(const YqMedia &other);
    YqMedia &operator=(const YqMedia &other);
    virtual ~YqMedia();

    // Closes an open file first; false (file closed) when the path cannot be
    // opened or read.
    bool Open(const char *path);
    // Milliseconds; 0 when closed or unknown.
    int64_t Duration() const;
    // Bits per second of the whole file (low 32 bits); 0 when closed.
    int BitRate() const;
    // Bytes of the opened file; 0 when closed.
    int64_t Size() const;
    bool GetAudioInfo(Audio &audio) const;
    bool GetVideoInfo(Video &video) const;

private:
    struct InputCloser {
        void operator()(AVFormatContext *context) const;
    };

    void reset();

    std::unique_ptr<AVFormatContext, InputCloser> m_pFormatContext;
    int32_t m_nVideoIndex = -1;
    int32_t m_nAudioIndex = -1;
    // Any length: no fixed-size buffer.
    std::string m_strPath;
};
