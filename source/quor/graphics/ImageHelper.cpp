/*
 * Resizes 8-bit images with a Lanczos filter and turns the result into a GL texture.
 * createFromRawPixels works out the size that fits the canvas, tries toGreyscale to get by with
 * one channel, calls resample and uploads the outcome into a ResampledCopy. resample makes a
 * horizontal pass into a temporary image when the widths differ, then a vertical pass into the
 * destination; a contribution table tells each pass which source samples feed an output sample.
 * The tables come from a mutex-guarded, process-wide cache. runParts spreads rows or columns over
 * threads that write disjoint ranges, so the passes themselves take no lock.
 */
#include "graphics/ImageHelper.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "graphics/GLResources.h"
#include "graphics/OpenGLGraphics.h"
#include "interface/Log.h"

#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif

namespace quor {

namespace {

const double kSupport = 2.0;
const double kPi = 3.1415926536;
// Fixed-point 1.0 of the weights. The shift by 10 in clampByte and the starting value 512 in the
// passes depend on it, so the three change together.
const int32_t kOne = 1024;

// At 0 the quotient would be 0/0, so the limit 1 is returned directly.
double sinc(double x) { return x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x); }

double lanczos(double x)
{
    x = std::fabs(x);
    return x >= kSupport ? 0.0 : sinc(x) * sinc(x / kSupport);
}

// The source samples and 10-bit weights of each destination sample in one direction.
struct ContributionTable {
    struct Entry {
        int32_t first;
        int32_t last;
        // Index into weights, where entry i owns the taps values from i * taps on; the first of
        // them belongs to source sample first.
        size_t offset;  // of the entry's weights
    };
    std::vector<Entry> entries;
    std::vector<int16_t> weights;
    int32_t taps = 0;
};
typedef std::shared_ptr<const ContributionTable> TablePtr;

// Builds the table for n destination samples from m source samples. Shrinking widens the filter by
// 1/r so that all source samples under it count: for n = 50 and m = 100, r is 0.5, L is 4 and an
// entry has room for 9 weights.
std::shared_ptr<ContributionTable> computeTable(int32_t n, int32_t m)
{
    auto table = std::make_shared<ContributionTable>();
    const double r = double(n) / m;
    const double q = std::min(r, 1.0);
    const double L = r < 1 ? kSupport / r : kSupport;
    const int32_t taps = 2 * int32_t(std::ceil(L)) + 1;
    table->taps = taps;
    table->entries.resize(size_t(n));
    table->weights.assign(size_t(n) * size_t(taps), 0);
    for (int32_t i = 0; i < n; ++i) {
        // Centre of destination sample i in source coordinates, with samples taken at pixel
        // centres. At r = 0.5, sample 0 covers source samples 0 and 1 and gets u = 0.5; sample 10
        // gets 20.5.
        const double u = i / r + (0.5 / r - 0.5);
        int32_t first = std::max(0, int32_t(std::floor(u - L)));
        int32_t last = std::min(m - 1, int32_t(std::ceil(u + L)));
        // Rounding outwards can give one sample more than the entry has room for. With u = 20.5
        // and L = 4 the range is 16 to 25, ten samples for nine places; 16 is dropped, and it lies
        // beyond the support, so its weight would be 0.
        while (last - first + 1 > taps) {
            if (first < m - 1)
                ++first;
            else
                --last;
        }
        // Keeps at least one valid source index in the entry, as the code below indexes w by last
        // - first.
        if (last < first) last = first = std::min(std::max(first, 0), m - 1);
        ContributionTable::Entry &entry = table->entries[size_t(i)];
        entry.offset = size_t(i) * size_t(taps);
        int16_t *w = &table->weights[entry.offset];
        double sum = 0;
        for (int32_t j = first; j <= last; ++j) {
            // The factor q flattens the widened filter so that the weights still add up to about 1
            // when shrinking.
            const double weight = lanczos((u - j) * q) * q;
            w[j - first] = int16_t(weight * kOne);
            sum += weight;
        }
        // Near the borders part of the filter falls outside the image and the sum moves away from
        // 1. Dividing by it keeps flat areas at their brightness up to the edge.
        if (sum > 0 && sum != 1.0)
            for (int32_t j = first; j <= last; ++j) w[j - first] = int16_t(w[j - first] / sum);
        while (last > first && w[last - first] == 0) --last;
        // Trailing zero weights have been trimmed from last to save work in the passes. Leading
        // ones stay, because w[0] has to belong to first.
        entry.first = first;
        entry.last = last;
    }
    return table;
}

// Four recent tables by (destination count, source count).
struct TableCache {
    // Guards slots and next; built is atomic and is read without it.
    std::mutex mutex;
    struct Slot {
        int32_t n = 0;
        int32_t m = 0;
        TablePtr table;
    } slots[4];
    // Slot the next table goes into, cycling 0 to 3, so the oldest insertion is replaced first. A
    // negative value marks a cache that has not been set up yet.
    int32_t next = -1;
    std::atomic<int64_t> built{0};
};

TableCache &tableCache()
{
    // Created on first use and not deleted, so it stays usable while other static objects are
    // being destroyed.
    static TableCache *cache = new TableCache;
    return *cache;
}

// Returns a shared pointer, so a table that is evicted or freed while a pass is using it lives
// until that pass lets go.
TablePtr contributionTable(int32_t n, int32_t m)
{
    TableCache &cache = tableCache();
    {
        std::lock_guard<std::mutex> hold(cache.mutex);
        for (const TableCache::Slot &slot : cache.slots)
            if (slot.table && slot.n == n && slot.m == m) return slot.table;
    }
    // Computed with the mutex released, so lookups of other sizes don't wait. Two threads that
    // miss on the same sizes may both compute and store the table, which costs a slot but gives
    // the same weights.
    TablePtr table = computeTable(n, m);
    cache.built.fetch_add(1, std::memory_order_relaxed);
    std::lock_guard<std::mutex> hold(cache.mutex);
    if (cache.next < 0) {
        for (TableCache::Slot &slot : cache.slots) slot = TableCache::Slot();
        cache.next = 0;
    }
    TableCache::Slot &slot = cache.slots[cache.next];
    slot.n = n;
    slot.m = m;
    slot.table = table;
    cache.next = (cache.next + 1) % 4;
    return table;
}

// Drops the 10 fraction bits and limits the result. The negative lobes of the filter can push a
// sum below 0 or above 255 next to sharp edges, and a plain cast would wrap there.
uint8_t clampByte(int32_t acc)
{
    acc >>= 10;
    return uint8_t(acc < 0 ? 0 : acc > 255 ? 255 : acc);
}

// Runs part(0) to part(count - 1), all but the last on threads of their own, and waits.
template <class Part>
void runParts(int32_t count, const Part &part)
{
    // count must be at least 1, since part(count - 1) runs unconditionally; the callers clamp it.
    std::vector<std::thread> threads;
    for (int32_t i = 0; i + 1 < count; ++i) {
        try {
            threads.emplace_back(part, i);
        } catch (const std::system_error &) {
            // When no thread can be started the share runs here instead, so the work is still
            // complete, only slower.
            part(i);
        }
    }
    part(count - 1);
    // The parts refer to the caller's locals, so the threads have to end before this returns.
    for (std::thread &thread : threads) thread.join();
}

// Along each row: rows [begin, end) of the source into the destination.
void horizontalRows(const ContributionTable &table, int32_t channels, const uint8_t *source, size_t sourceRowBytes,
                    uint8_t *destination, size_t destinationRowBytes, int32_t begin, int32_t end)
{
    const int32_t n = int32_t(table.entries.size());
    for (int32_t y = begin; y < end; ++y) {
        const uint8_t *in = source + size_t(y) * sourceRowBytes;
        uint8_t *out = destination + size_t(y) * destinationRowBytes;
        for (int32_t i = 0; i < n; ++i) {
            const ContributionTable::Entry &e = table.entries[size_t(i)];
            const int16_t *w = &table.weights[e.offset];
            if (channels == 4) {
                // Starting at 512, half of 1024, makes the later shift round to nearest: a flat
                // 200 gives 200 * 1024 + 512, which shifts back to 200.
                int32_t a0 = 512, a1 = 512, a2 = 512, a3 = 512;
                const uint8_t *p = in + size_t(e.first) * 4;
                for (int32_t k = 0; k <= e.last - e.first; ++k, p += 4) {
                    a0 += w[k] * p[0];
                    a1 += w[k] * p[1];
                    a2 += w[k] * p[2];
                    a3 += w[k] * p[3];
                }
                uint8_t *o = out + size_t(i) * 4;
                o[0] = clampByte(a0);
                o[1] = clampByte(a1);
                o[2] = clampByte(a2);
                o[3] = clampByte(a3);
            } else {
                int32_t acc = 512;
                for (int32_t k = 0; k <= e.last - e.first; ++k) acc += w[k] * in[e.first + k];
                out[i] = clampByte(acc);
            }
        }
    }
}

// Down each column: bytes [begin, end) of every destination row.
void verticalColumns(const ContributionTable &table, const uint8_t *source, size_t sourceRowBytes,
                     uint8_t *destination, size_t destinationRowBytes, size_t begin, size_t end)
{
    if (end <= begin) return;
    // One sum per byte column. Whole source rows are added in turn, which reads memory in order,
    // and since bytes are handled independently the channel count doesn't matter here.
    std::vector<int32_t> acc(end - begin);
    const int32_t n = int32_t(table.entries.size());
    for (int32_t i = 0; i < n; ++i) {
        const ContributionTable::Entry &e = table.entries[size_t(i)];
        const int16_t *w = &table.weights[e.offset];
        std::fill(acc.begin(), acc.end(), 512);
        for (int32_t k = 0; k <= e.last - e.first; ++k) {
            const uint8_t *row = source + size_t(e.first + k) * sourceRowBytes + begin;
            const int32_t weight = w[k];
            for (size_t b = 0; b < acc.size(); ++b) acc[b] += weight * row[b];
        }
        uint8_t *out = destination + size_t(i) * destinationRowBytes + begin;
        for (size_t b = 0; b < acc.size(); ++b) out[b] = clampByte(acc[b]);
    }
}

void logStop(const char *reason)
{
    if (isLogLevelEnabled(kLogLevelVerbose)) logVerbose("ImageHelper::createFromRawPixels - Not applying filter (%s)\n", reason);
}

}  // namespace

// Null stands for bad arguments, failed allocation and a coloured picture alike;
// createFromRawPixels then treats the picture as colour. A rowBytes of 0 means tightly packed
// rows.
std::unique_ptr<uint8_t[]> ImageHelper::toGreyscale(const uint8_t *pixels, int32_t width, int32_t rowBytes,
                                                   int32_t height, int32_t workers)
{
    if (!pixels || width <= 0 || height <= 0) return nullptr;
    const size_t row = rowBytes == 0 ? size_t(width) * 4 : size_t(rowBytes);
    if (rowBytes < 0 || row < size_t(width) * 4) return nullptr;
    std::unique_ptr<uint8_t[]> grey(new (std::nothrow) uint8_t[size_t(width) * size_t(height)]);
    if (!grey) return nullptr;
    workers = std::max(1, std::min(workers, height));
    // Lets one share that meets a coloured pixel stop the others at their next row. Relaxed order
    // is enough, because the joins in runParts come before the final load.
    std::atomic<bool> notGrey{false};
    runParts(workers, [&](int32_t part) {
        // Shares meet without gap or overlap: 5 rows over 2 workers give 0 to 2 and 2 to 5. The
        // 64-bit product can't overflow for tall pictures.
        const int32_t begin = int32_t(int64_t(height) * part / workers);
        const int32_t end = int32_t(int64_t(height) * (part + 1) / workers);
        for (int32_t y = begin; y < end && !notGrey.load(std::memory_order_relaxed); ++y) {
            const uint8_t *p = pixels + size_t(y) * row;
            uint8_t *out = grey.get() + size_t(y) * size_t(width);
            for (int32_t x = 0; x < width; ++x, p += 4) {
                // Only neighbouring bytes are compared, so 100, 104, 108 passes and is stored as
                // 100.
                if (std::abs(p[0] - p[1]) > 4 || std::abs(p[1] - p[2]) > 4) {
                    notGrey.store(true, std::memory_order_relaxed);
                    return;
                }
                out[x] = p[0];
            }
        }
    });
    if (notGrey.load()) return nullptr;
    return grey;
}

bool ImageHelper::resample(int32_t channels, const uint8_t *source, int32_t sourceWidth, int32_t sourceHeight,
                           int32_t sourceRowBytes, uint8_t *destination, int32_t destinationWidth,
                           int32_t destinationHeight, int32_t destinationRowBytes, int32_t workers)
{
    if (!source || !destination || (channels != 1 && channels != 4)) return false;
    if (sourceWidth <= 0 || sourceHeight <= 0 || destinationWidth <= 0 || destinationHeight <= 0) return false;
    if (sourceRowBytes < 0 || destinationRowBytes < 0) return false;
    if (size_t(sourceRowBytes) < size_t(sourceWidth) * channels ||
        size_t(destinationRowBytes) < size_t(destinationWidth) * channels)
        return false;
    workers = std::max(1, workers);

    // With equal widths the vertical pass reads the source directly; otherwise it reads the
    // temporary image, which has the destination's width and the source's height.
    const uint8_t *vertical = source;
    size_t verticalRowBytes = size_t(sourceRowBytes);
    std::unique_ptr<uint8_t[]> temporary;
    if (sourceWidth != destinationWidth) {
        // Rounds the row up to a multiple of 8 bytes: 3 pixels of 4 channels take 16 instead of
        // 12.
        verticalRowBytes = (size_t(channels) * size_t(destinationWidth) + 7) & ~size_t(7);
        temporary.reset(new (std::nothrow) uint8_t[verticalRowBytes * size_t(sourceHeight)]);
        if (!temporary) return false;
        TablePtr table = contributionTable(destinationWidth, sourceWidth);
        const int32_t parts = std::min(workers, sourceHeight);
        runParts(parts, [&](int32_t part) {
            horizontalRows(*table, channels, source, size_t(sourceRowBytes), temporary.get(), verticalRowBytes,
                           int32_t(int64_t(sourceHeight) * part / parts),
                           int32_t(int64_t(sourceHeight) * (part + 1) / parts));
        });
        vertical = temporary.get();
    }
    // This pass runs for equal heights too. Each entry then carries a single non-zero weight of
    // 1024 on its own row, so the rows are copied unchanged.
    TablePtr table = contributionTable(destinationHeight, sourceHeight);
    // Column shares start at multiples of 8 columns.
    const int32_t blocks = (destinationWidth + 7) / 8;
    const int32_t parts = std::max(1, std::min(workers, blocks));
    runParts(parts, [&](int32_t part) {
        // For 20 columns and 2 parts there are 3 blocks, giving columns 0 to 8 and 8 to 20. The
        // last part ends at the width itself, which need not be a multiple of 8.
        const int64_t firstColumn = std::min<int64_t>(destinationWidth, int64_t(blocks) * part / parts * 8);
        const int64_t endColumn =
            part + 1 == parts ? destinationWidth
                              : std::min<int64_t>(destinationWidth, int64_t(blocks) * (part + 1) / parts * 8);
        verticalColumns(*table, vertical, verticalRowBytes, destination, size_t(destinationRowBytes),
                        size_t(firstColumn) * channels, size_t(endColumn) * channels);
    });
    return true;
}

bool ImageHelper::resample4(const uint8_t *source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceRowBytes,
                            uint8_t *destination, int32_t destinationWidth, int32_t destinationHeight,
                            int32_t destinationRowBytes)
{
    return resample(4, source, sourceWidth, sourceHeight, sourceRowBytes, destination, destinationWidth,
                    destinationHeight, destinationRowBytes);
}

bool ImageHelper::resample1(const uint8_t *source, int32_t sourceWidth, int32_t sourceHeight, int32_t sourceRowBytes,
                            uint8_t *destination, int32_t destinationWidth, int32_t destinationHeight,
                            int32_t destinationRowBytes)
{
    return resample(1, source, sourceWidth, sourceHeight, sourceRowBytes, destination, destinationWidth,
                    destinationHeight, destinationRowBytes);
}

void ImageHelper::freeBufferPool()
{
    TableCache &cache = tableCache();
    std::lock_guard<std::mutex> hold(cache.mutex);
    // Only the cache's references go; the count behind contributionTablesBuilt is kept.
    for (TableCache::Slot &slot : cache.slots) slot = TableCache::Slot();
    cache.next = 0;
}

int64_t ImageHelper::contributionTablesBuilt() { return tableCache().built.load(std::memory_order_relaxed); }

void ImageHelper::createFromRawPixels(ResampledCopy &copy, const uint8_t *pixels, int32_t width, int32_t height,
                                      int32_t canvasWidth, int32_t canvasHeight, int32_t rowBytes, bool greyPixels)
{
    // Released first, so that an early return leaves no stale texture or buffers behind.
    copy.release();
    if (canvasWidth <= 0 || canvasHeight <= 0) {
        logStop("canvas has no dimensions");
        return;
    }
    if (width > height) {
        logStop("image is landscape");
        return;
    }
    if (!pixels || width <= 0 || height <= 0 || rowBytes < 0) return;
    // On a canvas wider than high the picture may take half the width. A 1200 x 800 canvas and a
    // 1000 x 1600 picture give factors 0.5 by height and 0.6 by width, so the target is 500 x 800.
    const double available = canvasWidth > canvasHeight ? canvasWidth / 2.0 : double(canvasWidth);
    const double byHeight = double(canvasHeight) / height;
    const double byWidth = available / width;
    const double s = std::min(byHeight, byWidth);
    if (std::fabs(s - 1.0) < 0.0001) {
        logStop("scale is 1.0");
        return;
    }
    int32_t targetWidth, targetHeight;
    // The tighter side takes the canvas measure itself, so rounding can't leave it a pixel short;
    // the other side is truncated.
    if (byHeight > byWidth) {
        targetWidth = int32_t(available);
        targetHeight = int32_t(height * s);
    } else {
        targetWidth = int32_t(width * s);
        targetHeight = canvasHeight;
    }
    if (targetWidth <= 0 || targetHeight <= 0) return;
    const int32_t sourceRow = rowBytes != 0 ? rowBytes : (greyPixels ? width : width * 4);

    std::unique_ptr<uint8_t[]> grey;
    const uint8_t *greySource = nullptr;
    int32_t greyRow = width;
    if (greyPixels) {
        if (sourceRow < width) return;
        greySource = pixels;
        greyRow = sourceRow;
    } else {
        if (int64_t(sourceRow) < int64_t(width) * 4) return;
        grey = toGreyscale(pixels, width, sourceRow, height);
        greySource = grey.get();
    }

    const int32_t bytesPerPixel = greySource ? 1 : 4;
    // A picture of several channels is worth a copy only when it shrinks clearly. Compared as
    // floats, a scale of exactly 0.6 doesn't count as below.
    if (!greySource && !(float(s) < 0.6f)) return;
    const size_t targetBytes = size_t(targetWidth) * size_t(targetHeight) * size_t(bytesPerPixel);
    std::unique_ptr<uint8_t[]> resampled(new (std::nothrow) uint8_t[targetBytes]);
    if (!resampled) return;
    if (greySource) {
        if (!resample(1, greySource, width, height, greyRow, resampled.get(), targetWidth, targetHeight,
                      targetWidth))
            return;
        if (greyPixels) {
            // The pixels belong to the caller and may have padded rows, so they are copied row by
            // row into a tight buffer. drawResampled relies on rows of exactly the source width.
            copy.buffers[0].reset(new (std::nothrow) uint8_t[size_t(width) * size_t(height)]);
            if (!copy.buffers[0]) return;
            for (int32_t y = 0; y < height; ++y)
                std::memcpy(copy.buffers[0].get() + size_t(y) * size_t(width), pixels + size_t(y) * size_t(greyRow),
                            size_t(width));
        } else {
            copy.buffers[0] = std::move(grey);
        }
    } else if (!resample(4, pixels, width, height, sourceRow, resampled.get(), targetWidth, targetHeight,
                         targetWidth * 4)) {
        return;
    }
    // Allocated before the texture, so a failure here has no GL object to undo.
    copy.buffers[1].reset(new (std::nothrow)
                              uint8_t[size_t(canvasWidth) * size_t(canvasHeight) * size_t(bytesPerPixel)]);
    if (!copy.buffers[1]) {
        copy.release();
        return;
    }
    {
        GLLockHolder hold;
        GLuint name = 0;
        glGenTextures(1, &name);
        if (name == 0) {
            copy.release();
            return;
        }
        glBindTexture(GL_TEXTURE_2D, name);
        setTextureParameters();
        // One-byte pixels give rows of any length: at width 5 the default alignment of 4 would
        // step 8 bytes a row and read the picture skewed. The value 4 is put back afterwards for
        // other uploads.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        const GLenum format = bytesPerPixel == 1 ? GL_LUMINANCE : GL_BGRA_EXT;
        glTexImage2D(GL_TEXTURE_2D, 0, format, targetWidth, targetHeight, 0, format, GL_UNSIGNED_BYTE,
                     resampled.get());
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        copy.name = name;
    }
    copy.width = targetWidth;
    copy.height = targetHeight;
    copy.bytesPerPixel = bytesPerPixel;
    copy.sourceWidth = width;
    copy.sourceHeight = height;
    copy.canvasWidth = canvasWidth;
    copy.canvasHeight = canvasHeight;
}

}  // namespace quor
