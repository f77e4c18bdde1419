/*
 * Checks YqImage and YqCropImage against small pictures that test helpers write into a per-test
 * temporary directory. Opening must report width, height, kind and file size, and a failed open
 * must leave the object as if never opened, so the same object can open again. IsWholePicture and
 * OpenPicture must take only complete PNG, JPEG and BMP content, and OpenWatch shows they open no
 * file but the one named. Crop checks its margins before any decode, and Save writes the cropped
 * frame as PNG data whatever the output name, using up the file's single packet. LogCapture
 * collects log lines so failure messages can be matched.
 */
#include "YqCropImage.h"

#include "LogCapture.h"
#include "MediaTestFiles.h"
#include "OpenWatch.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace {

namespace fs = std::filesystem;

// Reads at most n leading bytes; the resize to gcount makes a short or missing file yield only the
// bytes actually read instead of trailing zeros.
std::string Magic(const std::string &path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(n, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(n));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

// The eight-byte PNG signature; the explicit length keeps every byte of it in the string.
const std::string kPngMagic("\x89PNG\r\n\x1a\n", 8);

class YqImageTest : public ::testing::Test {
protected:
    // Writes a picture of the given codec, pixel format and size into the temporary directory; a
    // failed write fails the test through EXPECT but the path is still returned, so later opens of
    // it fail too.
    std::string Picture(const std::string &name, AVCodecID codec, AVPixelFormat format, int width, int height) {
        const std::string path = (m_dir.path() / name).string();
        EXPECT_TRUE(yqtest::WritePicture(path, codec, format, width, height)) << name;
        return path;
    }
    std::string Path(const std::string &name) const { return (m_dir.path() / name).string(); }
    // An animated PNG of three frames.
    std::string Animation(const std::string &name) {
        yqtest::MediaPlan plan;
        plan.videoCodec = AV_CODEC_ID_APNG;
        plan.pixelFormat = AV_PIX_FMT_RGBA;
        plan.width = 16;
        plan.height = 10;
        plan.videoFrames = 3;
        EXPECT_TRUE(yqtest::WriteMedia(Path(name), plan)) << name;
        return Path(name);
    }
    // The whole file as bytes, empty when the file cannot be read.
    std::string Bytes(const std::string &path) const {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Truncates any earlier file of that name, so a rewrite never leaves old bytes behind.
    std::string Write(const std::string &name, const std::string &bytes) const {
        std::ofstream(Path(name), std::ios::binary | std::ios::trunc) << bytes;
        return Path(name);
    }

    // Every pixel of the saved picture equals the pattern at its place in the
    // source, offset by the crop.
    static void ExpectPattern(const yqtest::RgbaPicture &picture, int left, int top, bool opaque) {
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                uint8_t expected[4];
                yqtest::PatternPixel(x + left, y + top, expected);
                const uint8_t *got = picture.At(x, y);
                ASSERT_EQ(got[0], expected[0]) << x << "," << y;
                ASSERT_EQ(got[1], expected[1]) << x << "," << y;
                ASSERT_EQ(got[2], expected[2]) << x << "," << y;
                // Sources without alpha decode as fully opaque, so only their colour channels come
                // from the pattern; each ASSERT stops at the first wrong pixel.
                ASSERT_EQ(got[3], opaque ? 255 : expected[3]) << x << "," << y;
            }
        }
    }

    // gtest builds a fresh fixture for each test, so every test gets its own empty directory.
    TempDir m_dir;
};

TEST_F(YqImageTest, OpenTellsSizeAndKind) {
    struct Case {
        const char *name;
        AVCodecID codec;
        AVPixelFormat format;
        YqImage::codec_format kind;
    };
    // TIFF opens like the others yet reports CODEC_FORMAT_NONE, so a successful open does not
    // imply a known kind.
    for (const Case &c : {Case{"a.png", AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA, YqImage::CODEC_FORMAT_PNG},
                          Case{"a.jpg", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, YqImage::CODEC_FORMAT_JPEG},
                          Case{"a.bmp", AV_CODEC_ID_BMP, AV_PIX_FMT_BGR24, YqImage::CODEC_FORMAT_BMP},
                          Case{"a.tiff", AV_CODEC_ID_TIFF, AV_PIX_FMT_RGB24, YqImage::CODEC_FORMAT_NONE}}) {
        const std::string path = Picture(c.name, c.codec, c.format, 16, 10);
        YqImage image;
        ASSERT_TRUE(image.Open(path.c_str())) << c.name;
        EXPECT_EQ(image.Width(), 16) << c.name;
        EXPECT_EQ(image.Height(), 10) << c.name;
        EXPECT_EQ(image.CodecFormat(), c.kind) << c.name;
        EXPECT_EQ(image.Size(), static_cast<int64_t>(fs::file_size(path))) << c.name; // small: read whole
    }
}

TEST_F(YqImageTest, FailedOpenLeavesTheObjectClosed) {
    const std::string png = Picture("ok.png", AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA, 8, 6);
    const std::string text = Path("notes.txt");
    std::ofstream(text) << "not a picture at all";
    const std::string wav = Path("tone.wav");
    yqtest::MediaPlan sound;
    sound.audioCodec = AV_CODEC_ID_PCM_S16LE;
    ASSERT_TRUE(yqtest::WriteMedia(wav, sound));
    struct Case {
        std::string path;
        const char *message;
    };
    for (const Case &c : {Case{Path("missing.png"), "Failed to open file '"}, Case{text, "Failed to open file '"},
                          Case{wav, "Couldn't find video stream in file '"}}) {
        YqImage image;
        // Opening the good PNG first means the zero fields checked below prove the failed open
        // reset earlier state, not merely that nothing was ever set.
        ASSERT_TRUE(image.Open(png.c_str()));
        LogCapture log;
        EXPECT_FALSE(image.Open(c.path.c_str())) << c.path;
        // The message names the path in single quotes, followed by a colon and the library's
        // reason.
        EXPECT_TRUE(log.Contains(c.message + c.path + "': ")) << log.All();
        EXPECT_EQ(image.Width(), 0);
        EXPECT_EQ(image.Height(), 0);
        EXPECT_EQ(image.Size(), 0);
        EXPECT_EQ(image.CodecFormat(), YqImage::CODEC_FORMAT_NONE);
        EXPECT_TRUE(image.Open(png.c_str())); // usable again
    }
    YqImage image;
    // A null path fails instead of being opened.
    EXPECT_FALSE(image.Open(nullptr));
}

// Open accepts a cut picture (its header is there); only a decode of the
// whole picture tells it from a good one.
TEST_F(YqImageTest, WholePictureCheckRefusesCutAndDamagedPictures) {
    struct Source {
        const char *name;
        AVCodecID codec;
        AVPixelFormat format;
    };
    for (const Source &s :
         {Source{"p.png", AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA}, Source{"p.jpg", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P},
          Source{"p.bmp", AV_CODEC_ID_BMP, AV_PIX_FMT_BGR24}}) {
        const std::string whole = Picture(s.name, s.codec, s.format, 64, 48);
        std::ifstream in(whole, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string cut = Path(std::string("cut-") + s.name);
        // Only the first half of the bytes is written, so the header survives while the picture
        // data is truncated.
        std::ofstream(cut, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
        EXPECT_TRUE(YqImage::IsWholePicture(whole.c_str())) << s.name;
        EXPECT_FALSE(YqImage::IsWholePicture(cut.c_str())) << s.name;
        YqImage opened;
        EXPECT_TRUE(opened.Open(cut.c_str())) << s.name << ": the case Open lets through";
    }
    // One byte changed inside the PNG's picture data.
    const std::string png = Picture("damaged.png", AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA, 64, 48);
    {
        std::fstream file(png, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(fs::file_size(png) / 2));
        file.put('\x5a');
    }
    EXPECT_FALSE(YqImage::IsWholePicture(png.c_str()));
    const std::string text = Path("script.sh");
    std::ofstream(text) << "#!/bin/sh\necho not a picture\n";
    EXPECT_FALSE(YqImage::IsWholePicture(text.c_str()));
    EXPECT_FALSE(YqImage::IsWholePicture(Path("missing.png").c_str()));
    EXPECT_FALSE(YqImage::IsWholePicture(nullptr));
}

// The check that downloads and cached copies go through takes only PNG, JPEG
// and BMP by their content (downloads have no name extension). Anything else
// FFmpeg would open - a video, an animation, a list or playlist naming other
// files - is refused before anything but the file itself is opened.
TEST_F(YqImageTest, PictureCheckTakesOnlyPngJpegAndBmp) {
    const std::string png = Bytes(Picture("src.png", AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA, 16, 10));
    // Beside the lists, as another cached copy and a segment would be.
    Write("remote_image_other", png);
    Write("segment.ts", png);
    struct Case {
        std::string name;
        std::string bytes;
        bool kept;
    };
    const Case cases[] = {
        {"download-png", png, true},
        {"download-jpeg", Bytes(Picture("src.jpg", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, 16, 10)), true},
        {"download-bmp", Bytes(Picture("src.bmp", AV_CODEC_ID_BMP, AV_PIX_FMT_BGR24, 16, 10)), true},
        {"clip.y4m", yqtest::Y4mVideo(16, 10, 3), false},
        {"anim.apng", Bytes(Animation("src.apng")), false},
        {"list.ffconcat", yqtest::ConcatList("remote_image_other"), false},
        {"list.m3u8", yqtest::HlsPlaylist("segment.ts"), false},
    };
    for (const Case &c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        const std::string path = Write(c.name, c.bytes);
        // The watch starts after the case's file is written, so it sees only opens made by the two
        // checks and the open below; the expected set holds just the case's own name.
        OpenWatch watch(m_dir.str());
        ASSERT_TRUE(watch.Watching());
        EXPECT_EQ(YqImage::IsWholePicture(path.c_str()), c.kept) << c.name;
        YqImage image;
        EXPECT_EQ(image.OpenPicture(path.c_str()), c.kept) << c.name;
        // A refused OpenPicture leaves the kind at CODEC_FORMAT_NONE.
        EXPECT_EQ(image.CodecFormat() != YqImage::CODEC_FORMAT_NONE, c.kept) << c.name;
        EXPECT_EQ(watch.Opened(), std::set<std::string>{c.name}) << c.name;
    }
}

TEST_F(YqImageTest, CropIsValidatedBeforeAnythingIsDecoded) {
    const std::string path = Picture("narrow.png", AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA, 4, 6);
    YqCropImage closed;
    // Crop on an object that never opened fails.
    EXPECT_FALSE(closed.Crop(0, 0, 0, 0));
    YqCropImage image;
    ASSERT_TRUE(image.Open(path.c_str()));
    struct Case {
        int left, right, top, bottom;
        bool ok;
        bool message;
    };
    // On this 4 by 6 picture, {1,2,0,0} leaves width 1 and {0,0,3,0} height 3, odd but positive,
    // and only those log the message; margins leaving width or height 0, negative margins and
    // INT_MAX fail silently, while {1,1,2,2} and {0,2,0,4} both leave 2 by 2 and succeed.
    for (const Case &c :
         {Case{1, 2, 0, 0, false, true}, Case{0, 0, 3, 0, false, true}, Case{2, 2, 0, 0, false, false},
          Case{0, 0, 4, 2, false, false}, Case{-2, 0, 0, 0, false, false}, Case{0, 0, 0, -2, false, false},
          Case{2147483647, 1, 0, 0, false, false}, Case{1, 1, 2, 2, true, false}, Case{0, 2, 0, 4, true, false}}) {
        LogCapture log;
        EXPECT_EQ(image.Crop(c.left, c.right, c.top, c.bottom), c.ok) << c.left << c.right << c.top << c.bottom;
        EXPECT_EQ(log.Contains("crop size must be a multiple of two, {"), c.message) << log.All();
    }
    LogCapture log;
    // The result is ignored; the logged braces repeat the four margins in call order.
    image.Crop(1, 2, 3, 4);
    EXPECT_TRUE(log.Contains("crop size must be a multiple of two, {1, 2, 3, 4}"));
}

TEST_F(YqImageTest, SaveWritesTheCroppedPictureAsPng) {
    struct Case {
        const char *source;
        AVCodecID codec;
        AVPixelFormat format;
        bool exact;  // lossless source: compare every pixel
        bool opaque; // the source has no alpha
    };
    for (const Case &c : {Case{"rgba.png", AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA, true, false},
                          Case{"rgb.png", AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, true, true},
                          Case{"bgra.bmp", AV_CODEC_ID_BMP, AV_PIX_FMT_BGRA, true, false},
                          Case{"bgr.bmp", AV_CODEC_ID_BMP, AV_PIX_FMT_BGR24, true, true},
                          Case{"photo.jpg", AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, false, true}}) {
        const std::string source = Picture(c.source, c.codec, c.format, 16, 10);
        // A fresh object for each save, since a save uses up the file's only packet.
        for (const bool crop : {false, true}) {
            YqCropImage image;
            ASSERT_TRUE(image.Open(source.c_str())) << c.source;
            if (crop) {
                // On 16 by 10, margins 2 and 4 leave width 10 and margins 2 and 0 leave height 8,
                // so the saved pixels start at source column 2, row 2.
                ASSERT_TRUE(image.Crop(2, 4, 2, 0));
            }
            const std::string out = Path(std::string(crop ? "cropped-" : "whole-") + c.source + ".png");
            ASSERT_TRUE(image.Save(out.c_str())) << c.source;
            EXPECT_EQ(image.Width(), crop ? 10 : 16);
            EXPECT_EQ(image.Height(), crop ? 8 : 10);
            EXPECT_EQ(Magic(out, 8), kPngMagic);
            yqtest::RgbaPicture saved;
            AVCodecID codec = AV_CODEC_ID_NONE;
            ASSERT_TRUE(yqtest::DecodePicture(out, saved, &codec)) << out;
            EXPECT_EQ(codec, AV_CODEC_ID_PNG);
            EXPECT_EQ(saved.width, crop ? 10 : 16) << out;
            EXPECT_EQ(saved.height, crop ? 8 : 10) << out;
            // JPEG is lossy, so for it only the size and the PNG output are checked.
            if (c.exact) {
                ExpectPattern(saved, crop ? 2 : 0, crop ? 2 : 0, c.opaque);
            }
        }
    }
}

TEST_F(YqImageTest, SaveNamesAndFailures) {
    const std::string source = Picture("src.png", AV_CODEC_ID_PNG, AV_PIX_FMT_RGBA, 8, 8);
    {
        // A .jpg name selects the image container and still gets PNG data;
        // a '%' in the name is taken literally.
        YqCropImage image;
        ASSERT_TRUE(image.Open(source.c_str()));
        // Were '%d' expanded as an image-sequence pattern the file would come out as avatar1.jpg,
        // which the check below rules out.
        const std::string out = Path("avatar%d.jpg");
        ASSERT_TRUE(image.Save(out.c_str()));
        EXPECT_EQ(Magic(out, 8), kPngMagic);
        EXPECT_FALSE(fs::exists(Path("avatar1.jpg")));
        // The file's one packet is used up: a second save finds none.
        LogCapture log;
        EXPECT_FALSE(image.Save(Path("again.png").c_str()));
        EXPECT_TRUE(log.Contains("Failed to read packet: "));
    }
    struct Case {
        std::string path;
        const char *message;
    };
    // A missing folder fails when the output is opened; an unknown extension fails because no
    // container format matches the name.
    for (const Case &c : {Case{Path("no/such/folder/out.png"), "Could not open '"},
                          Case{Path("out.unknownext"), "Could not guess output format"}}) {
        YqCropImage image;
        ASSERT_TRUE(image.Open(source.c_str()));
        LogCapture log;
        EXPECT_FALSE(image.Save(c.path.c_str())) << c.path;
        EXPECT_TRUE(log.Contains(c.message)) << log.All();
    }
    YqCropImage closed;
    // Saving from an object that never opened fails.
    EXPECT_FALSE(closed.Save(Path("closed.png").c_str()));
}

} // namespace
