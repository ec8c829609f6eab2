// The image helper: beside a single texture, a second texture resampled once on the CPU to
// the size the picture takes on the canvas (Lanczos, support 2, 10-bit fixed-point weights),
// and for grey pictures a one-byte-per-pixel copy of the source that the OpenGL canvas
// resamples again when the on-screen size changes. Grey tests and resampling passes are
// split over worker threads; the caller waits for them. Contribution tables for the same
// sizes are reused from a four-slot cache.
#ifndef QUOR_GRAPHICS_IMAGEHELPER_H
#define QUOR_GRAPHICS_IMAGEHELPER_H

#include <cstdint>
#include <memory>

namespace quor {

struct ResampledCopy;

class ImageHelper {
public:
    // Threads a grey test or resampling pass is split over.
    static const int32_t kWorkers = 2;

    // Empties the copy, then fills it with a texture of the pixels (BGRA, or one byte per
    // pixel with greyPixels) resampled to fit the canvas: grey pictures always (their source
    // kept in buffers[0], rows of width bytes), colour ones only below 0.6 of their size.
    // Landscape pictures, a scale of 1 and a canvas without a size give nothing.
    // buffers[1] is the canvas-size scratch of the canvas's resampled drawing.
    static void createFromRawPixels(ResampledCopy &copy, const uint8_t *pixels, int32_t width, int32_t height,
                                     int32_t canvasWidth, int32_t canvasHeight, int32_t rowBytes, bool greyPixels);
    // Width x height bytes (the first byte of each pixel) when no pixel's first three bytes
    // differ by more than 4 from their neighbour; else null.
    static std::unique_ptr<uint8_t[]> toGreyscale(const uint8_t *pixels, int32_t width, int32_t rowBytes,
                                                 int32_t height, int32_t workers = kWorkers);
    // Resamples channels (1 or 4) bytes per pixel; false, with nothing written, for null
    // buffers, sizes that are not positive, rows shorter than the width or another channel
    // count.
    static bool resample(int32_t channels, const uint8_t *source, int32_t sourceWidth, int32_t sourceHeight,
                         int32_t sourceRowBytes, uint8_t *destination, int32_t destinationWidth,
                         int32_t destinationHeight, int32_t destinationRowBytes, int32_t workers = kWorkers);
    static bool resample4(const uint8_t *source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceRowBytes,
                          uint8_t *destination, int32_t destinationWidth, int32_t destinationHeight,
                          int32_t destinationRowBytes);
    static bool resample1(const uint8_t *source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceRowBytes,
                          uint8_t *destination, int32_t destinationWidth, int32_t destinationHeight,
                          int32_t destinationRowBytes);
    // Frees every cached contribution table.
    static void freeBufferPool();
    // Contribution tables computed (not taken from the cache) since the process started.
    static int64_t contributionTablesBuilt();
};

}  // namespace quor

#endif
