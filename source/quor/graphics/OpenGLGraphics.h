// Pictures on the GPU. A single texture is one GL texture; a tiled texture is a grid of GL
// textures for pictures beyond the maximum texture size; a composite texture draws other
// textures made at another scale. Pixels are 32-bit BGRA rows. Textures draw through the
// face of the OpenGL canvas below and may be destroyed on any thread: their GL names go
// through deleteGLTextures (GLResources.h). Not copyable (a copy would delete the names
// twice).
#ifndef QUOR_GRAPHICS_OPENGLGRAPHICS_H
#define QUOR_GRAPHICS_OPENGLGRAPHICS_H

#include <cstdint>
#include <memory>
#include <vector>

#include "graphics/AbstractGraphics.h"

namespace quor {

// How a texture blends with what is drawn under it.
enum : int32_t { kBlendOpaque = 0, kBlendStraightAlpha = 1, kBlendPremultiplied = 2 };

// A second GL texture of a picture resampled to fit the canvas, made by the image helper
// (GraphicsServices::createResampledCopy); empty (all 0, null) when none was made. Owns its
// GL name and buffers.
struct ResampledCopy {
    ResampledCopy() {}
    ~ResampledCopy() { release(); }
    ResampledCopy(const ResampledCopy &) = delete;
    ResampledCopy &operator=(const ResampledCopy &) = delete;

    // Deletes the GL name (deleteGLTextures), frees the buffers and zeroes the sizes.
    void release();

    uint32_t name = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bytesPerPixel = 0;
    int32_t sourceWidth = 0;
    int32_t sourceHeight = 0;
    int32_t canvasWidth = 0;
    int32_t canvasHeight = 0;
    std::unique_ptr<uint8_t[]> buffers[2];
};

// What textures need of the OpenGL canvas. drawTexture draws the GL texture over the
// rectangle with the current transform (or the resampled copy when it applies), blending
// by the mode; false for name 0.
class TextureCanvas {
public:
    virtual ~TextureCanvas() {}
    virtual bool drawTexture(uint32_t name, float x, float y, float width, float height, int32_t blendMode,
                             const ResampledCopy *copy) = 0;
    virtual void saveFrame() = 0;
    virtual void scale(float sx, float sy) = 0;
    virtual void restoreFrame() = 0;
};

class Texture {
public:
    virtual ~Texture() {}
    Texture(const Texture &) = delete;
    Texture &operator=(const Texture &) = delete;

    // The GL name when the texture is one GL texture, else 0.
    virtual uint32_t getTextureId() const { return 0; }
    // Bytes of pixel data the texture accounts for.
    virtual int64_t getByteSize() const = 0;
    // False with 0 in both (non-null) outputs when no GL texture is held; else true, with 0
    // CPU bytes and the GL bytes (capped to the int range).
    virtual bool getMemoryUsage(int32_t *cpuBytes, int32_t *gpuBytes) const = 0;
    virtual void draw(TextureCanvas &canvas, float x, float y) = 0;
    // Keeps the object alive as long as the texture; drops the one held before.
    virtual void holdReference(std::shared_ptr<void> reference) { m_heldReference = std::move(reference); }

    int32_t getWidth() const { return m_width; }
    int32_t getHeight() const { return m_height; }
    int32_t getBlendMode() const { return m_blendMode; }
    const std::shared_ptr<void> &getHeldReference() const { return m_heldReference; }

protected:
    Texture(int32_t width, int32_t height, int32_t blendMode)
        : m_width(width), m_height(height), m_blendMode(blendMode)
    {
    }
    // The usage report of a texture holding gpuBytes of GL memory.
    static bool reportUsage(bool holdsTexture, int64_t gpuBytes, int32_t *cpuBytes, int32_t *gpuOut);

    int32_t m_width;
    int32_t m_height;
    int32_t m_blendMode;
    std::shared_ptr<void> m_heldReference;
};

// One GL texture. Null pixels allocate it with undefined content (render targets); stride
// 0 means rows of width x 4 bytes. A size of 0 or less, or a stride shorter than a row,
// makes no GL texture (the texture then draws nothing). With makeResampledCopy and both
// canvas sizes the image helper is asked for a copy fitted to the canvas.
class SingleTexture : public Texture {
public:
    SingleTexture(int32_t blendMode, const uint8_t *pixels, int32_t width, int32_t height, int32_t strideBytes,
                  int32_t canvasWidth, int32_t canvasHeight, bool makeResampledCopy);
    ~SingleTexture() override;

    uint32_t getTextureId() const override { return m_name; }
    int64_t getByteSize() const override;
    bool getMemoryUsage(int32_t *cpuBytes, int32_t *gpuBytes) const override;
    void draw(TextureCanvas &canvas, float x, float y) override;

    const ResampledCopy &getResampledCopy() const { return m_copy; }

private:
    uint32_t m_name = 0;
    ResampledCopy m_copy;
};

// A grid of GL textures of at most getMaxTextureSize() pixels a side, row by row. Tiles are
// repacked in one shared scratch buffer. A size of 0 or less, or a stride shorter than a
// row, gives no tiles.
class TiledTexture : public Texture {
public:
    struct TileSize {
        float width = 0;
        float height = 0;
    };

    TiledTexture(int32_t blendMode, const uint8_t *pixels, int32_t width, int32_t height, int32_t strideBytes);
    ~TiledTexture() override;

    int64_t getByteSize() const override;
    bool getMemoryUsage(int32_t *cpuBytes, int32_t *gpuBytes) const override;
    void draw(TextureCanvas &canvas, float x, float y) override;

    int32_t getColumns() const { return m_cols; }
    int32_t getRows() const { return m_rows; }
    // Row by row; null for a texture without tiles.
    const uint32_t *getNames() const { return m_names.get(); }
    const TileSize *getTileSizes() const { return m_tileSizes.get(); }

private:
    std::unique_ptr<uint32_t[]> m_names;
    std::unique_ptr<TileSize[]> m_tileSizes;
    int32_t m_cols = 0;
    int32_t m_rows = 0;
};

// A picture assembled from textures made at other scales; each part is drawn at its own
// request's x and y, scaled by the composite's scale over the part's when they differ.
class CompositeTexture : public Texture {
public:
    struct Part {
        std::shared_ptr<Texture> texture;
        // The part's scale and its rectangle in the composite.
        ImageRequest request;
    };

    // width and height: the unscaled picture; the parts are taken over (the argument is
    // left empty).
    CompositeTexture(std::vector<Part> &parts, uint32_t width, uint32_t height, float scale);

    int64_t getByteSize() const override { return 0; }
    bool getMemoryUsage(int32_t *cpuBytes, int32_t *gpuBytes) const override;
    void draw(TextureCanvas &canvas, float x, float y) override;

    float getScale() const { return m_scale; }
    const std::vector<Part> &getParts() const { return m_parts; }

private:
    std::vector<Part> m_parts;
    float m_scale;
};

// The canvas size single textures fit their resampled copy to (set by the OpenGL canvas
// factory; 0 until then).
void setTextureCanvasSize(int32_t width, int32_t height);
void getTextureCanvasSize(int32_t &width, int32_t &height);

// A tiled texture when width or height (as unsigned) exceeds getMaxTextureSize(), else a
// single texture with the remembered canvas size. Null when allocation fails.
std::unique_ptr<Texture> createTexture(int32_t width, int32_t height, const uint8_t *pixels, int32_t blendMode,
                                       int32_t strideBytes, bool makeResampledCopy);
// Null when allocation fails (the parts are then left to the caller).
std::unique_ptr<Texture> createCompositeTexture(std::vector<CompositeTexture::Part> &parts, uint32_t width,
                                                uint32_t height, float scale);

// Linear filters and clamp-to-edge wrapping for the bound 2D texture (under the GL lock).
void setTextureParameters();

// Frees the tiled textures' scratch buffer (made again when needed).
void freeTileScratchBuffer();

}  // namespace quor

#endif
