// Crop and convert of a 1920x1080 picture: the whole helper (decode, RGBA
// conversion, crop, PNG output) beside the bare swscale conversion it
// contains, in the same run.
#include "YqCropImage.h"

#include "MediaTestFiles.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// A private folder with one 1080p JPEG, removed at exit.
struct BenchFiles {
    fs::path dir;
    std::string jpeg;
    BenchFiles() {
        // mkdtemp rewrites the trailing XXXXXX of its argument in place, so the pattern is kept in
        // a mutable string and its buffer is handed over; dir takes the folder name it returns.
        std::string pattern = (fs::temp_directory_path() / "yqbench-XXXXXX").string();
        dir = mkdtemp(pattern.data());
        jpeg = (dir / "frame.jpg").string();
        // Keeps FFmpeg quiet below error level while the picture is encoded here and decoded again
        // in the helper benchmark.
        av_log_set_level(AV_LOG_ERROR);
        // The picture is written in the full-range 4:2:0 format that the bare conversions below
        // start from.
        yqtest::WritePicture(jpeg, AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, kWidth, kHeight);
    }
    ~BenchFiles() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

// The function-local static creates the folder on first use and removes it when static objects are
// destroyed at exit, so every benchmark shares one JPEG.
BenchFiles &Files() {
    static BenchFiles files;
    return files;
}

void BM_YqCropImageSave(benchmark::State &state) {
    const std::string out = (Files().dir / "out.png").string();
    for (auto _ : state) {
        // A fresh object each round makes decode, conversion, crop and PNG output all count. Only
        // a failed Save stops the run; the results of Open and Crop are not checked.
        YqCropImage image;
        image.Open(Files().jpeg.c_str());
        image.Crop(8, 8, 4, 4);
        if (!image.Save(out.c_str())) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_YqCropImageSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// The conversion step alone: one planar 4:2:0 frame to RGBA, nearest neighbour.
void BM_BareSwscaleToRgba(benchmark::State &state) {
    AVFrame *source = yqtest::detail::PatternFrame(AV_PIX_FMT_YUVJ420P, kWidth, kHeight);
    AVFrame *target = av_frame_alloc();
    target->format = AV_PIX_FMT_RGBA;
    target->width = kWidth;
    target->height = kHeight;
    av_frame_get_buffer(target, 0);
    // The context is created once, outside the loop, so only the conversion itself is timed.
    // Source and target sizes are equal, so SWS_POINT adds no scaling cost.
    SwsContext *sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUVJ420P, kWidth, kHeight, AV_PIX_FMT_RGBA, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            sws_scale(sws, source->data, source->linesize, 0, kHeight, target->data, target->linesize));
    }
    state.SetItemsProcessed(state.iterations());
    sws_freeContext(sws);
    av_frame_free(&target);
    av_frame_free(&source);
}
BENCHMARK(BM_BareSwscaleToRgba)->Unit(benchmark::kMillisecond)->UseRealTime();

// Conversion plus the crop's row copy, without decoding and encoding.
void BM_BareSwscaleToRgbaAndCrop(benchmark::State &state) {
    AVFrame *source = yqtest::detail::PatternFrame(AV_PIX_FMT_YUVJ420P, kWidth, kHeight);
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4);
    // The crop keeps 1904 x 1072 pixels, which is 1920 - 16 by 1080 - 8, at 4 bytes each.
    std::vector<uint8_t> cropped(static_cast<size_t>(kWidth - 16) * (kHeight - 8) * 4);
    uint8_t *dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
    // RGBA is one packed plane, so only the first pointer and stride are set: 1920 * 4 = 7680
    // bytes per row.
    const int stride[4] = {kWidth * 4, 0, 0, 0};
    SwsContext *sws = sws_getContext(kWidth, kHeight, AV_PIX_FMT_YUVJ420P, kWidth, kHeight, AV_PIX_FMT_RGBA, SWS_POINT,
                                     nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sws_scale(sws, source->data, source->linesize, 0, kHeight, dst, stride);
        for (int row = 0; row < kHeight - 8; ++row) {
            // Output row r is read from source row r + 4, starting 8 pixels in, which is ((r + 4)
            // * 1920 + 8) * 4 bytes. This drops 8 pixels on each side and 4 rows at top and
            // bottom; each copy is 1904 * 4 = 7616 bytes.
            std::memcpy(&cropped[static_cast<size_t>(row) * (kWidth - 16) * 4],
                        &rgba[(static_cast<size_t>(row + 4) * kWidth + 8) * 4], static_cast<size_t>(kWidth - 16) * 4);
        }
        // Marks the cropped buffer as used, so the copies cannot be removed as dead work.
        benchmark::DoNotOptimize(cropped.data());
    }
    state.SetItemsProcessed(state.iterations());
    sws_freeContext(sws);
    av_frame_free(&source);
}
BENCHMARK(BM_BareSwscaleToRgbaAndCrop)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
