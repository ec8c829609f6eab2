/*
 * Uploads 32-bit BGRA pixels to GL textures and draws them through a TextureCanvas. createTexture
 * picks the form: one texture when both sides fit the GL size limit, otherwise a grid of tiles; a
 * composite holds no pixels and forwards drawing to its parts. Constructors report no failure for
 * unusable sizes, strides or missing GL names, so an object may exist with nothing uploaded. The
 * canvas size set beforehand is shared state that decides whether a single texture gets a
 * resampled copy. Tile repacking shares one mutex-guarded buffer, and direct GL calls run under
 * the GL lock.
 */
#include "graphics/OpenGLGraphics.h"

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>

#include "graphics/GLResources.h"
#include "services/Services.h"

#ifndef GL_BGRA_EXT
#define GL_BGRA_EXT 0x80E1
#endif

namespace quor {

namespace {

// More tiles than this is no picture anybody holds the pixels of: no tiles.
const int64_t kMaxTiles = int64_t(1) << 24;

// Both stay 0 until setTextureCanvasSize is called, and a SingleTexture built before then makes no
// resampled copy, since it needs both to be positive.
std::atomic<int32_t> g_canvasWidth{0};
std::atomic<int32_t> g_canvasHeight{0};

// One buffer for repacking tiles, grown to the largest tile asked for.
struct TileScratch {
    std::mutex mutex;
    std::unique_ptr<uint8_t[]> buffer;
    size_t size = 0;
};

// The object is allocated once and never deleted, so it stays usable even while other statics are
// destroyed at exit.
TileScratch &tileScratch()
{
    static TileScratch *scratch = new TileScratch;
    return *scratch;
}

// The bytes between row starts; 0 when the stride cannot hold a row.
size_t rowBytes(int32_t width, int32_t strideBytes)
{
    // For a width of 10 a row is 40 bytes: stride 0 means tightly packed and gives 40, stride 48
    // gives 48, and stride 39 or a negative one gives 0, on which the texture constructors stop.
    const size_t row = static_cast<size_t>(width) * 4;
    if (strideBytes == 0) return row;
    if (strideBytes < 0 || static_cast<size_t>(strideBytes) < row) return 0;
    return static_cast<size_t>(strideBytes);
}

int32_t clampToInt(int64_t value) { return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value); }

}  // namespace

// Acts on the texture bound to GL_TEXTURE_2D, so bind first. The default minifying filter expects
// mipmaps, which are not uploaded here; without GL_LINEAR the texture would be incomplete. ES 2
// also needs edge clamping for sizes that are not powers of two.
void setTextureParameters()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Clearing the name makes a second call harmless and leaves the object ready to be filled again.
void ResampledCopy::release()
{
    if (name != 0) deleteGLTextures(1, &name);
    name = 0;
    width = height = bytesPerPixel = 0;
    sourceWidth = sourceHeight = canvasWidth = canvasHeight = 0;
    buffers[0].reset();
    buffers[1].reset();
}

// Either output pointer may be null. The GPU size is capped instead of wrapping: 32768 x 32768
// pixels take 4294967296 bytes and are reported as INT32_MAX.
bool Texture::reportUsage(bool holdsTexture, int64_t gpuBytes, int32_t *cpuBytes, int32_t *gpuOut)
{
    if (!holdsTexture) {
        if (cpuBytes) *cpuBytes = 0;
        if (gpuOut) *gpuOut = 0;
        return false;
    }
    if (cpuBytes) *cpuBytes = 0;
    if (gpuOut) *gpuOut = clampToInt(gpuBytes);
    return true;
}

SingleTexture::SingleTexture(int32_t blendMode, const uint8_t *pixels, int32_t width, int32_t height,
                             int32_t strideBytes, int32_t canvasWidth, int32_t canvasHeight, bool makeResampledCopy)
    : Texture(width, height, blendMode)
{
    const size_t row = width > 0 && height > 0 ? rowBytes(width, strideBytes) : 0;
    if (row == 0) return;
    {
        // The lock's scope closes before createResampledCopy is called below.
        GLLockHolder hold;
        GLuint name = 0;
        glGenTextures(1, &name);
        m_name = name;
        if (m_name == 0) return;
        glBindTexture(GL_TEXTURE_2D, m_name);
        setTextureParameters();
        // ES 2 has no core setting for a source row length, so padded rows can't go up in one
        // call: the storage is allocated empty and filled row by row. Null pixels take the other
        // branch, which allocates without content.
        if (pixels && row != static_cast<size_t>(width) * 4) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, nullptr);
            for (int32_t i = 0; i < height; ++i)
                glTexSubImage2D(GL_TEXTURE_2D, 0, 0, i, width, 1, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                                pixels + static_cast<size_t>(i) * row);
            glFinish();
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, width, height, 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE, pixels);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    if (makeResampledCopy && pixels && canvasWidth > 0 && canvasHeight > 0)
        services().graphics->createResampledCopy(m_copy, pixels, width, height, canvasWidth, canvasHeight,
                                                 strideBytes, false);
}

SingleTexture::~SingleTexture()
{
    if (m_name != 0) deleteGLTextures(1, &m_name);
}

int64_t SingleTexture::getByteSize() const
{
    int64_t bytes = int64_t(m_width) * m_height * 4;
    if (m_copy.name != 0) bytes += int64_t(m_copy.width) * m_copy.height * m_copy.bytesPerPixel;
    return bytes;
}

bool SingleTexture::getMemoryUsage(int32_t *cpuBytes, int32_t *gpuBytes) const
{
    return reportUsage(m_name != 0, m_name != 0 && gpuBytes ? getByteSize() : 0, cpuBytes, gpuBytes);
}

void SingleTexture::draw(TextureCanvas &canvas, float x, float y)
{
    canvas.drawTexture(m_name, x, y, float(m_width), float(m_height), m_blendMode, &m_copy);
}

TiledTexture::TiledTexture(int32_t blendMode, const uint8_t *pixels, int32_t width, int32_t height,
                           int32_t strideBytes)
    : Texture(width, height, blendMode)
{
    const size_t row = width > 0 && height > 0 ? rowBytes(width, strideBytes) : 0;
    if (row == 0) return;
    // A 64-bit tile size keeps the rounding up below from overflowing near INT32_MAX. With a limit
    // of 2048, a width of 5000 gives 7047 / 2048 = 3 columns, the last 5000 - 4096 = 904 wide.
    const int64_t tile = getMaxTextureSize();
    const int64_t cols = (width + tile - 1) / tile;
    const int64_t rows = (height + tile - 1) / tile;
    // The cap also keeps m_cols * m_rows within int32_t wherever it is computed later.
    if (cols * rows > kMaxTiles) return;
    const size_t count = static_cast<size_t>(cols * rows);
    // Both arrays are allocated before any GL name exists, so a bad_alloc here leaves no textures
    // behind. The names start as zero, which marks a tile without a texture.
    m_names.reset(new uint32_t[count]());
    m_tileSizes.reset(new TileSize[count]);
    m_cols = static_cast<int32_t>(cols);
    m_rows = static_cast<int32_t>(rows);
    {
        GLLockHolder hold;
        glGenTextures(static_cast<GLsizei>(count), m_names.get());
    }

    TileScratch &scratch = tileScratch();
    // Held over the whole loop because the upload reads from the buffer. The order is this mutex
    // first, then the GL lock; taking them the other way round elsewhere could deadlock.
    std::lock_guard<std::mutex> holdScratch(scratch.mutex);
    for (int64_t r = 0; r < rows; ++r) {
        for (int64_t c = 0; c < cols; ++c) {
            const size_t i = static_cast<size_t>(r * cols + c);
            const int64_t tw = c == cols - 1 ? width - c * tile : tile;
            const int64_t th = r == rows - 1 ? height - r * tile : tile;
            // Set even for a tile without a name, because draw advances by these sizes and the
            // tiles after it would otherwise shift.
            m_tileSizes[i].width = float(tw);
            m_tileSizes[i].height = float(th);
            if (m_names[i] == 0) continue;

            const size_t tileRow = static_cast<size_t>(tw) * 4;
            const uint8_t *source = nullptr;
            if (pixels) {
                const uint8_t *first = pixels + static_cast<size_t>(r * tile) * row + static_cast<size_t>(c * tile) * 4;
                // True only when one column spans the whole width and the stride has no padding;
                // otherwise the next tile's pixels or the padding lie between the rows.
                if (row == tileRow) {
                    source = first;  // the tile's rows already lie back to back
                } else {
                    const size_t needed = tileRow * static_cast<size_t>(th);
                    if (scratch.size < needed) {
                        // Old content isn't needed, so it is freed first and the two buffers never
                        // coexist. A failed allocation records size 0, so the next tile that needs
                        // the buffer tries again.
                        scratch.buffer.reset();
                        scratch.buffer.reset(new (std::nothrow) uint8_t[needed]);
                        scratch.size = scratch.buffer ? needed : 0;
                    }
                    // Without a buffer the tile is allocated with undefined content.
                    if (scratch.buffer) {
                        for (int64_t j = 0; j < th; ++j)
                            std::memcpy(scratch.buffer.get() + static_cast<size_t>(j) * tileRow,
                                        first + static_cast<size_t>(j) * row, tileRow);
                        source = scratch.buffer.get();
                    }
                }
            }
            // Taken per tile, so the lock is free while rows are repacked. glTexImage2D has read
            // the client memory when it returns, which lets the next tile overwrite the buffer.
            GLLockHolder hold;
            glBindTexture(GL_TEXTURE_2D, m_names[i]);
            setTextureParameters();
            glTexImage2D(GL_TEXTURE_2D, 0, GL_BGRA_EXT, GLsizei(tw), GLsizei(th), 0, GL_BGRA_EXT, GL_UNSIGNED_BYTE,
                         source);
            glBindTexture(GL_TEXTURE_2D, 0);
        }
    }
}

TiledTexture::~TiledTexture()
{
    if (m_names) deleteGLTextures(m_cols * m_rows, m_names.get());
}

int64_t TiledTexture::getByteSize() const { return int64_t(m_width) * m_height * 4; }

bool TiledTexture::getMemoryUsage(int32_t *cpuBytes, int32_t *gpuBytes) const
{
    // Counts just the tiles that got a name, so the result can be lower than getByteSize, which
    // covers the full picture.
    int64_t bytes = 0;
    if (m_names && gpuBytes) {
        for (int32_t i = 0; i < m_cols * m_rows; ++i)
            if (m_names[i] != 0) bytes += int64_t(m_tileSizes[i].width) * int64_t(m_tileSizes[i].height) * 4;
    }
    return reportUsage(m_names != nullptr, bytes, cpuBytes, gpuBytes);
}

void TiledTexture::draw(TextureCanvas &canvas, float x, float y)
{
    if (!m_names) return;
    float cy = y;
    for (int32_t r = 0; r < m_rows; ++r) {
        float cx = x;
        for (int32_t c = 0; c < m_cols; ++c) {
            const int32_t i = r * m_cols + c;
            canvas.drawTexture(m_names[i], cx, cy, m_tileSizes[i].width, m_tileSizes[i].height, m_blendMode, nullptr);
            cx += m_tileSizes[i].width;
        }
        // Tiles in a row share one height, so the first stands for the row.
        cy += m_tileSizes[r * m_cols].height;
    }
}

// The scaled size is rounded down: 101 at scale 0.5 becomes 50. The parts are swapped in, not
// copied, so the caller's vector gives them up.
CompositeTexture::CompositeTexture(std::vector<Part> &parts, uint32_t width, uint32_t height, float scale)
    : Texture(static_cast<int32_t>(std::floor(float(width) * scale)),
              static_cast<int32_t>(std::floor(float(height) * scale)), kBlendOpaque),
      m_scale(scale)
{
    m_parts.swap(parts);
}

bool CompositeTexture::getMemoryUsage(int32_t *cpuBytes, int32_t *gpuBytes) const
{
    return reportUsage(false, 0, cpuBytes, gpuBytes);
}

// The position passed in is ignored; each part is drawn at the place in its own request.
void CompositeTexture::draw(TextureCanvas &canvas, float, float)
{
    for (const Part &part : m_parts) {
        if (!part.texture) continue;
        if (m_scale == part.request.scale) {
            part.texture->draw(canvas, part.request.x, part.request.y);
            continue;
        }
        // Brings a part made for another scale to this one: with m_scale 1.5 and a part scale of 1
        // the factor is 1.5, and since the canvas is scaled, a part at x = 100 lands at 150. A
        // part scale of 0 gives no finite factor and the part is skipped. The frame keeps the
        // scaling from reaching the next part.
        const float factor = float(double(m_scale) / part.request.scale);
        if (!std::isfinite(factor)) continue;
        canvas.saveFrame();
        canvas.scale(factor, factor);
        part.texture->draw(canvas, part.request.x, part.request.y);
        canvas.restoreFrame();
    }
}

void setTextureCanvasSize(int32_t width, int32_t height)
{
    g_canvasWidth.store(width, std::memory_order_relaxed);
    g_canvasHeight.store(height, std::memory_order_relaxed);
}

void getTextureCanvasSize(int32_t &width, int32_t &height)
{
    width = g_canvasWidth.load(std::memory_order_relaxed);
    height = g_canvasHeight.load(std::memory_order_relaxed);
}

std::unique_ptr<Texture> createTexture(int32_t width, int32_t height, const uint8_t *pixels, int32_t blendMode,
                                       int32_t strideBytes, bool makeResampledCopy)
{
    const uint32_t limit = static_cast<uint32_t>(getMaxTextureSize());
    try {
        // As unsigned, a negative side exceeds the limit and goes to TiledTexture, which then
        // creates no tiles. Tiled pictures ignore makeResampledCopy.
        if (static_cast<uint32_t>(width) > limit || static_cast<uint32_t>(height) > limit)
            return std::unique_ptr<Texture>(new TiledTexture(blendMode, pixels, width, height, strideBytes));
        int32_t canvasWidth = 0, canvasHeight = 0;
        getTextureCanvasSize(canvasWidth, canvasHeight);
        return std::unique_ptr<Texture>(new SingleTexture(blendMode, pixels, width, height, strideBytes, canvasWidth,
                                                          canvasHeight, makeResampledCopy));
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

std::unique_ptr<Texture> createCompositeTexture(std::vector<CompositeTexture::Part> &parts, uint32_t width,
                                                uint32_t height, float scale)
{
    // If the allocation fails the constructor doesn't run, so the result is null and the parts
    // stay with the caller.
    return std::unique_ptr<Texture>(new (std::nothrow) CompositeTexture(parts, width, height, scale));
}

// Waits for a tiled upload in progress. Size 0 makes the next tile that needs repacking allocate
// afresh.
void freeTileScratchBuffer()
{
    TileScratch &scratch = tileScratch();
    std::lock_guard<std::mutex> hold(scratch.mutex);
    scratch.buffer.reset();
    scratch.size = 0;
}

}  // namespace quor
