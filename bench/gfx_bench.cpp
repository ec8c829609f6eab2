// The drawing layer beside its peers: 20,000 anti-aliased cubics at 1280 x 1024, half of
// them 2-px dashed, through gfx::Canvas and through raw QPainter on a QImage over the same
// kind of pixels; a 2000 x 2000 JPEG through quor::decodeImage (an SDK stream) and through
// raw libjpeg-turbo into BGRA from memory. Compare medians:
//   gfx_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <jpeglib.h>
#include <random>
#include <vector>

#include "SimpleIStream.h"
#include "gfx/Canvas.h"
#include "graphics/AbstractGraphics.h"

namespace {

// Measures two kinds of drawing work against a peer library: stroked cubic curves through
// gfx::Canvas and QPainter, and JPEG decoding through quor::decodeImage and libjpeg-turbo. Both
// sides of a pair read the same input, made once from a fixed random seed by curves() or jpeg().
// Canvas, image and painter live across iterations and are not cleared, so later passes draw over
// earlier ones; the decoders start afresh each time.
constexpr int kWidth = 1280, kHeight = 1024, kCurves = 20000;

// Start point, two control points and end point as x, y pairs, with the colour as 0xAARRGGBB.
struct Cubic {
    float p[8];
    uint32_t color;
};

const std::vector<Cubic> &curves()
{
    static const std::vector<Cubic> all = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> x(0, kWidth), y(0, kHeight), spread(-120, 120);
        std::vector<Cubic> out(kCurves);
        for (Cubic &c : out) {
            c.p[0] = x(random), c.p[1] = y(random);
            // The other three points lie within 120 pixels of the start on each axis, so curves
            // stay short but may run off the canvas.
            for (int i = 2; i < 8; i += 2) c.p[i] = c.p[0] + spread(random), c.p[i + 1] = c.p[1] + spread(random);
            // Alpha is forced to 255. For opaque colours, premultiplied and plain values are
            // equal.
            c.color = 0xFF000000u | (random() & 0xFFFFFFu);
        }
        return out;
    }();
    return all;
}

void BM_GfxCanvasCubics(benchmark::State &state)
{
    gfx::Bitmap bitmap;
    bitmap.setConfig(gfx::PixelConfig::BGRA8888, kWidth, kHeight);
    if (!bitmap.tryAllocPixels()) return state.SkipWithError("no pixels");
    gfx::Canvas canvas(bitmap);
    const float intervals[] = {6, 4};
    // 6 pixels on and 4 off, starting at phase 0; one effect is shared by all the dashed curves.
    auto dash = gfx::DashEffect::make(intervals, 2, 0);
    gfx::Path path;
    gfx::Paint paint;
    for (auto _ : state) {
        int i = 0;
        for (const Cubic &c : curves()) {
            path.reset();
            path.moveTo(c.p[0], c.p[1]);
            path.cubicTo(c.p[2], c.p[3], c.p[4], c.p[5], c.p[6], c.p[7]);
            // The paint is reused, so without the reset a dash set for one curve would carry over
            // to the next, which should be solid.
            paint.reset();
            paint.setAntiAlias(true);
            paint.setStyle(gfx::Paint::Style::Stroke);
            paint.setStrokeWidth(2);
            paint.setColor(c.color);
            // Curves at odd positions are dashed: 1, 3, 5 and so on, 10,000 of the 20,000.
            if (i++ % 2) paint.setDash(dash);
            canvas.drawPath(path, paint);
        }
        benchmark::DoNotOptimize(bitmap.getPixels());
    }
}
BENCHMARK(BM_GfxCanvasCubics)->Unit(benchmark::kMillisecond);

void BM_QPainterCubics(benchmark::State &state)
{
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    // The image draws straight into the vector, at 1280 * 4 = 5120 bytes a row. The vector is
    // declared first so that it outlives the image and the painter.
    QImage image(reinterpret_cast<uchar *>(pixels.data()), kWidth, kHeight, kWidth * 4,
                 QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (auto _ : state) {
        int i = 0;
        for (const Cubic &c : curves()) {
            QPainterPath path;
            path.moveTo(c.p[0], c.p[1]);
            path.cubicTo(c.p[2], c.p[3], c.p[4], c.p[5], c.p[6], c.p[7]);
            // The flat cap matters for the dashes: Qt's default square cap would lengthen each one
            // by a pen width and nearly close the gaps.
            QPen pen(QColor::fromRgba(c.color), 2, Qt::SolidLine, Qt::FlatCap, Qt::SvgMiterJoin);
            // Qt counts dashes in pen widths: 3 and 2 are 6 and 4 pixels.
            if (i++ % 2) pen.setDashPattern({3, 2});
            painter.strokePath(path, pen);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_QPainterCubics)->Unit(benchmark::kMillisecond);

// A 2000 x 2000 colour JPEG at quality 90, made once.
const std::vector<unsigned char> &jpeg()
{
    static const std::vector<unsigned char> bytes = [] {
        const int side = 2000;
        std::vector<unsigned char> rgb(size_t(side) * side * 3);
        std::mt19937 random(3);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                unsigned char *p = &rgb[(size_t(y) * side + x) * 3];
                p[0] = (unsigned char)(x * 255 / side);
                p[1] = (unsigned char)(y * 255 / side);
                // The cast keeps the low 8 bits: at x = 1000, y = 24 the XOR is 1008, which
                // becomes 240, plus noise of 0 to 15. The noise gives the encoder fine detail
                // besides the smooth red and green ramps.
                p[2] = (unsigned char)((x ^ y) + (random() & 15));
            }
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        unsigned char *out = nullptr;
        unsigned long size = 0;
        // Given a null buffer, libjpeg allocates one with malloc and replaces it as the output
        // grows, hence the std::free below.
        jpeg_mem_dest(&info, &out, &size);
        info.image_width = side;
        info.image_height = side;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        // Reads in_color_space, so it must follow that assignment, and it resets the quality, so
        // jpeg_set_quality must come after it.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = &rgb[size_t(info.next_scanline) * side * 3];
            jpeg_write_scanlines(&info, &row, 1);
        }
        // Flushes the last bytes and stores the final pointer and length in out and size, so the
        // copy has to wait for it.
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::vector<unsigned char> result(out, out + size);
        std::free(out);
        return result;
    }();
    return bytes;
}

void BM_DecodeImageJpeg(benchmark::State &state)
{
    const std::vector<unsigned char> &bytes = jpeg();
    for (auto _ : state) {
        // A new stream for each iteration, so every decode begins at the first byte.
        quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream(
            new quorsdk::__SimpleIStream_Buffer(bytes.data(), static_cast<int>(bytes.size()), false));
        auto image = quor::decodeImage(stream);
        if (!image) return state.SkipWithError("not decoded");
        benchmark::DoNotOptimize(image.get());
    }
}
BENCHMARK(BM_DecodeImageJpeg)->Unit(benchmark::kMillisecond);

void BM_LibjpegToBgra(benchmark::State &state)
{
    const std::vector<unsigned char> &bytes = jpeg();
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, bytes.data(), bytes.size());
        jpeg_read_header(&info, TRUE);
        // Must sit between jpeg_read_header, which chooses a default output format, and
        // jpeg_start_decompress, which fixes it. This libjpeg-turbo format writes four bytes per
        // pixel.
        info.out_color_space = JCS_EXT_BGRA;
        info.dct_method = JDCT_ISLOW;
        jpeg_start_decompress(&info);
        // The output size is set by jpeg_start_decompress, so the buffer cannot be sized earlier:
        // 2000 * 2000 * 4 = 16,000,000 bytes, allocated within the timing.
        std::vector<unsigned char> pixels(size_t(info.output_width) * info.output_height * 4);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = &pixels[size_t(info.output_scanline) * info.output_width * 4];
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BM_LibjpegToBgra)->Unit(benchmark::kMillisecond);

}  // namespace
