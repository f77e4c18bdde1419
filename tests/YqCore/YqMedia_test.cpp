/*
 * Checks YqMedia against small media files that yqtest::WriteMedia builds in a temporary
 * directory. The checks cover container totals, per-stream video and audio details, and the
 * integer codec numbers YqMedia reports. They also cover behaviour when closed, after a failed
 * open, when copied or assigned, and on a path over 300 bytes. Every file is made through the
 * fixture's Make, which records a failure if writing fails but still returns the path, so the
 * later Open assertion stops the case.
 */
#include "YqMedia.h"

#include "MediaTestFiles.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// The HEVC encoder keeps one allocation of its own until exit; sanitizer
// builds are told about that library and nothing else.
extern "C" __attribute__((used)) const char *__lsan_default_suppressions() {
    // LeakSanitizer suppression rules, one per line, matched against the library holding the
    // allocation.
    return "leak:libx265.so\n";
}

namespace {

namespace fs = std::filesystem;

class YqMediaTest : public ::testing::Test {
protected:
    // Keeps FFmpeg quiet during tests except for errors.
    void SetUp() override { av_log_set_level(AV_LOG_ERROR); }

    std::string Make(const std::string &name, const yqtest::MediaPlan &plan) {
        const std::string path = (m_dir.path() / name).string();
        EXPECT_TRUE(yqtest::WriteMedia(path, plan)) << name;
        return path;
    }

    TempDir m_dir;
};

TEST_F(YqMediaTest, VideoWithSoundTellsEverything) {
    yqtest::MediaPlan plan;
    plan.videoCodec = AV_CODEC_ID_MPEG4;
    plan.audioCodec = AV_CODEC_ID_AAC;
    const std::string path = Make("clip.mp4", plan);
    YqMedia media;
    ASSERT_TRUE(media.Open(path.c_str()));
    // Duration is compared in milliseconds: 25 frames at 25 fps make about 1000, with 100 of slack
    // for container rounding.
    EXPECT_NEAR(static_cast<double>(media.Duration()), 1000.0, 100.0);
    EXPECT_GT(media.BitRate(), 0);
    EXPECT_EQ(media.Size(), static_cast<int64_t>(fs::file_size(path)));

    YqMedia::Video video;
    ASSERT_TRUE(media.GetVideoInfo(video));
    EXPECT_EQ(video.nVideoWidth, 64);
    EXPECT_EQ(video.nVideoHeight, 48);
    EXPECT_FLOAT_EQ(video.fFrameRate, 25.0f);
    EXPECT_EQ(video.nFrames, 25);
    EXPECT_GT(video.nBitRate, 0);
    // Video and audio are numbered separately, so MPEG-4 video and AAC audio both report 3.
    EXPECT_EQ(video.nCodec, 3);

    YqMedia::Audio audio;
    ASSERT_TRUE(media.GetAudioInfo(audio));
    EXPECT_EQ(audio.nSampleRate, 44100);
    EXPECT_EQ(audio.nChannels, 2);
    EXPECT_EQ(audio.nFrameSize, 1024);
    EXPECT_GT(audio.nFrames, 0);
    EXPECT_EQ(audio.nCodec, 3);
}

TEST_F(YqMediaTest, CodecsAreNumberedByName) {
    struct VideoCase {
        const char *name;
        AVCodecID codec;
        int number;
    };
    // Video numbering: H.264 is 1, HEVC 2, MPEG-4 3, VP8 4, VP9 5, and any other codec, such as
    // FFV1, is 0.
    for (const VideoCase &c : {VideoCase{"h264.mp4", AV_CODEC_ID_H264, 1}, VideoCase{"hevc.mp4", AV_CODEC_ID_HEVC, 2},
                               VideoCase{"mpeg4.avi", AV_CODEC_ID_MPEG4, 3}, VideoCase{"vp8.webm", AV_CODEC_ID_VP8, 4},
                               VideoCase{"vp9.webm", AV_CODEC_ID_VP9, 5}, VideoCase{"ffv1.mkv", AV_CODEC_ID_FFV1, 0}}) {
        // An FFmpeg build lacking one encoder fails that case but still runs the rest, rather than
        // aborting the test.
        if (avcodec_find_encoder(c.codec) == nullptr) {
            ADD_FAILURE() << "no encoder for " << c.name;
            continue;
        }
        yqtest::MediaPlan plan;
        plan.videoCodec = c.codec;
        plan.videoFrames = 5;
        const std::string path = Make(c.name, plan);
        YqMedia media;
        ASSERT_TRUE(media.Open(path.c_str())) << c.name;
        YqMedia::Video video;
        ASSERT_TRUE(media.GetVideoInfo(video)) << c.name;
        EXPECT_EQ(video.nCodec, c.number) << c.name;
        YqMedia::Audio audio;
        EXPECT_FALSE(media.GetAudioInfo(audio)) << c.name; // no sound
    }

    struct AudioCase {
        const char *name;
        AVCodecID codec;
        int sampleRate;
        int channels;
        int number;
        int bits;
    };
    // Audio numbering: A-law is 1, mu-law 2, AAC 3, MP3 4, and other codecs 0. Bits per sample are
    // checked only for PCM formats, where the width is fixed; a bits value of 0 skips the check.
    for (const AudioCase &c :
         {AudioCase{"alaw.wav", AV_CODEC_ID_PCM_ALAW, 8000, 1, 1, 8},
          AudioCase{"mulaw.wav", AV_CODEC_ID_PCM_MULAW, 8000, 1, 2, 8},
          AudioCase{"aac.m4a", AV_CODEC_ID_AAC, 44100, 2, 3, 0}, AudioCase{"mp3.mp3", AV_CODEC_ID_MP3, 44100, 2, 4, 0},
          AudioCase{"s16.wav", AV_CODEC_ID_PCM_S16LE, 22050, 2, 0, 16}}) {
        yqtest::MediaPlan plan;
        plan.audioCodec = c.codec;
        plan.sampleRate = c.sampleRate;
        plan.channels = c.channels;
        const std::string path = Make(c.name, plan);
        YqMedia media;
        ASSERT_TRUE(media.Open(path.c_str())) << c.name;
        YqMedia::Audio audio;
        ASSERT_TRUE(media.GetAudioInfo(audio)) << c.name;
        EXPECT_EQ(audio.nCodec, c.number) << c.name;
        EXPECT_EQ(audio.nSampleRate, c.sampleRate) << c.name;
        EXPECT_EQ(audio.nChannels, c.channels) << c.name;
        if (c.bits != 0) {
            EXPECT_EQ(audio.nBitsPerSample, c.bits) << c.name;
        }
        YqMedia::Video video;
        EXPECT_FALSE(media.GetVideoInfo(video)) << c.name; // a sound file has no picture
    }

    // A vector picture is the one codec numbered 6.
    const std::string svg = (m_dir.path() / "logo.svg").string();
    // The SVG is written by hand and opened through the same Open as real media.
    std::ofstream(svg) << R"(<?xml version="1.0"?><svg xmlns="http://www.w3.org/2000/svg" width="20" height="10">)"
                       << R"(<rect width="20" height="10" fill="red"/></svg>)";
    YqMedia media;
    ASSERT_TRUE(media.Open(svg.c_str()));
    YqMedia::Video video;
    ASSERT_TRUE(media.GetVideoInfo(video));
    EXPECT_EQ(video.nCodec, 6);
}

// A never-opened object reports zero totals and refuses both stream queries.
TEST_F(YqMediaTest, ClosedFailedCopiedAndLongPaths) {
    YqMedia closed;
    YqMedia::Audio audio;
    YqMedia::Video video;
    EXPECT_EQ(closed.Duration(), 0);
    EXPECT_EQ(closed.BitRate(), 0);
    EXPECT_EQ(closed.Size(), 0);
    EXPECT_FALSE(closed.GetAudioInfo(audio));
    EXPECT_FALSE(closed.GetVideoInfo(video));

    yqtest::MediaPlan plan;
    plan.videoCodec = AV_CODEC_ID_MPEG4;
    plan.audioCodec = AV_CODEC_ID_AAC;
    // A folder name that makes the path longer than 256 bytes.
    const fs::path deep = m_dir.path() / std::string(200, 'd') / std::string(100, 'e');
    fs::create_directories(deep);
    const std::string path = (deep / "clip with spaces.mp4").string();
    ASSERT_GT(path.size(), 300u);
    ASSERT_TRUE(yqtest::WriteMedia(path, plan));

    YqMedia media;
    ASSERT_TRUE(media.Open(path.c_str()));
    EXPECT_EQ(media.Size(), static_cast<int64_t>(fs::file_size(path)));

    // Copies own their own demuxer: all three close once.
    YqMedia copy(media);
    YqMedia assigned;
    assigned = media;
    // Self-assignment must leave the object working; the loop below checks it along with the copy.
    assigned = assigned;
    for (const YqMedia *m : {&copy, &assigned}) {
        EXPECT_EQ(m->Duration(), media.Duration());
        EXPECT_EQ(m->Size(), media.Size());
        ASSERT_TRUE(m->GetVideoInfo(video));
        EXPECT_EQ(video.nVideoWidth, 64);
    }

    // A failed open leaves the object closed.
    EXPECT_FALSE(media.Open((m_dir.path() / "missing.mp4").string().c_str()));
    EXPECT_EQ(media.Duration(), 0);
    EXPECT_EQ(media.Size(), 0);
    EXPECT_FALSE(media.GetVideoInfo(video));
    // A null path is refused rather than opened.
    EXPECT_FALSE(media.Open(nullptr));
    YqMedia copyOfClosed(media);
    EXPECT_FALSE(copyOfClosed.GetAudioInfo(audio));
    // The copies still answer after the source reopened and failed, so they do not share its
    // state.
    ASSERT_TRUE(copy.GetAudioInfo(audio)); // the copies are untouched
}

} // namespace
